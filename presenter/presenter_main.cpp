#include <cstdio>
int main() {
  std::puts("presenter: not yet available");
  return 0;
}
