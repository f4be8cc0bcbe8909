// Child program for the process tests:
//   write <bytes>   writes that many bytes ('a' to 'z' repeating) to standard output
//   sleep <ms>      sleeps, then prints "woke"
//   args ...        prints each argument in square brackets, one a line
//   stdin           copies standard input to standard output
//   ok              prints "ok" and a line feed
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char **argv) {
  if (argc < 2)
    return 2;
  std::string mode = argv[1];
  if (mode == "write" && argc > 2) {
    long total = strtol(argv[2], nullptr, 10);
    std::string block;
    for (long i = 0; i < total; ++i)
      block += static_cast<char>('a' + i % 26);
    fwrite(block.data(), 1, block.size(), stdout);
    return 0;
  }
  if (mode == "sleep" && argc > 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(strtol(argv[2], nullptr, 10)));
    printf("woke");
    return 0;
  }
  if (mode == "args") {
    for (int i = 2; i < argc; ++i)
      printf("[%s]\n", argv[i]);
    return 0;
  }
  if (mode == "stdin") {
    std::cout << std::cin.rdbuf();
    return 0;
  }
  if (mode == "ok") {
    printf("ok\n");
    return 0;
  }
  return 2;
}
