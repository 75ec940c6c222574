#include <iostream>

#include "driver/voskel.h"

int main() {
  std::ios::sync_with_stdio(false);
  return vk::voskel(std::cin, std::cout, ".");
}
