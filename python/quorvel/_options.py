# SPDX-License-Identifier: GPL-3.0-or-later
"""The arguments of quorvel.cutwidth, checked and turned into what the
solver takes, by Quorvel-dp's rules where it has the same option."""

import math
import numbers
import re

# Quorvel-dp's --threads takes 1 to this many.
MAX_THREADS = 1024

_INT64_MAX = (1 << 63) - 1
_AMOUNT = re.compile(r"(\d+\.?\d*|\.\d+)([KMGTPE]?)(i?B)?", re.IGNORECASE)
_SHIFT = {"": 0, "K": 10, "M": 20, "G": 30, "T": 40, "P": 50, "E": 60}


def positive_or_none(value, name, whole):
    """A number above 0, None (no limit) as 0."""
    if value is None:
        return 0
    kind = numbers.Integral if whole else numbers.Real
    if isinstance(value, bool) or not isinstance(value, kind):
        raise TypeError(f"{name} is a {'whole ' if whole else ''}number, not {value!r}")
    if not value > 0 or (not whole and math.isinf(value)):
        raise ValueError(f"{name} must be above 0 (None: no limit), not {value!r}")
    return value


def thread_count(threads):
    """0 (every core) to MAX_THREADS, as Quorvel-dp's --threads."""
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads is a whole number, not {threads!r}")
    if not 0 <= threads <= MAX_THREADS:
        raise ValueError(f"threads must be 0 (every core) to {MAX_THREADS:,}, "
                         f"not {threads!r}")
    return int(threads)


def memory_bytes(memory):
    """Bytes from a whole number or from an amount as Quorvel-dp's --memory
    takes it ("512M", "1.5G", "4GiB"; units of 1,024); None: 0, the solver's
    own budget. An amount beyond any machine is no limit, as there."""
    if memory is None:
        return 0
    if isinstance(memory, str):
        match = _AMOUNT.fullmatch(memory.strip())
        if not match:
            raise ValueError("memory is a number of bytes or an amount such as 512M, "
                             f"1.5G or 4G, not {memory!r}")
        number, unit, suffix = match.groups()
        if suffix and not unit and suffix.lower() != "b":
            raise ValueError("memory is a number of bytes or an amount such as 512M, "
                             f"1.5G or 4G, not {memory!r}")
        amount = float(number) * (1 << _SHIFT[unit.upper()])
        if amount >= 2.0 ** 62:
            return 0
        if amount < 1:
            raise ValueError(f"memory must be above 0 (None: the solver's own), "
                             f"not {memory!r}")
        return int(amount)
    memory = positive_or_none(memory, "memory", whole=True)
    return min(int(memory), _INT64_MAX)
