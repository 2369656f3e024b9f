#include "app/app.h"

#include <cstdio>

namespace td {
int appMain(int, char**) {
    std::fprintf(stderr, "tankduels: not yet assembled\n");
    return 0;
}
}  // namespace td
