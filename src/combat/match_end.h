#pragma once
namespace td {

// Closes a match: the loser sends its defeat mark twice, both sides show their
// result with the final status line and wait before terminal mode returns.
void showMatchEnd();

}  // namespace td
