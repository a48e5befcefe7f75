// The application's entry point.
#include <cstdio>

int main() {
  std::puts("Quillmar Parts");
  return 0;
}
