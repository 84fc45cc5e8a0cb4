#include <cstdio>
int main() {
  std::puts("setup: not yet available");
  return 0;
}
