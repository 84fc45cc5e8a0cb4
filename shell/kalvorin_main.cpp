#include <cstdio>
int main() {
  std::puts("kalvorin: not yet available");
  return 0;
}
