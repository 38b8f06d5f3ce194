// SPDX-License-Identifier: GPL-3.0-or-later
// QUORVEL_API marks what the shared libraries export: the functions and
// types of the public headers. Everything else is built with hidden
// visibility, so that no internal name is part of a library's interface.
#ifndef QUORVEL_EXPORT_H
#define QUORVEL_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define QUORVEL_API __attribute__((visibility("default")))
#else
#define QUORVEL_API
#endif

#endif  // QUORVEL_EXPORT_H
