// SPDX-License-Identifier: GPL-3.0-or-later
// The solver's result in the words the answers use.
#include "quorvel/graph_files.h"

namespace quorvel {

Answer AnswerOf(const quorvel::Result &result, double seconds) {
  Answer answer;
  answer.seconds = seconds;
  answer.width = result.width;
  answer.order = result.order;
  answer.proven = result.proven;
  answer.lower_bound = result.lower_bound;
  answer.threads = result.threads;
  switch (result.stop_reason) {
    case quorvel::StopReason::kNone: break;
    case quorvel::StopReason::kTimeLimit: answer.reason = "time limit"; break;
    case quorvel::StopReason::kCancelled: answer.reason = "interrupted"; break;
    case quorvel::StopReason::kMemory: answer.reason = "memory"; break;
  }
  for (const quorvel::PartResult &p : result.parts)
    answer.parts.push_back({p.vertices, p.edges, p.lower_bound, p.upper_bound, p.width,
                            p.optimal, p.settled, quorvel::MethodName(p.method),
                            quorvel::SourceName(p.lower_bound_by),
                            quorvel::SourceName(p.width_by), p.seconds});
  return answer;
}

}  // namespace quorvel
