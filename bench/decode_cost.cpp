// What reading one state answer costs, in instructions, the way the
// companion's client reads it now (as it arrives, straight into the
// record) and the way it read it before (the first value into a tree, then
// the tree into the record). bench/decode_cost.sh runs it under callgrind.
//
//   decode_cost stream|tree shift|large TIMES

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalogue/catalogue.hpp"
#include "catalogue/state_stream_reader.hpp"
#include "first_value.hpp"
#include "state_documents.hpp"

namespace {

using namespace varek;

// A record made and dropped for each read, as the client does.
bool byStream(std::string_view body) {
  companionState state;
  stateStreamReader reader;
  reader.feed(body);
  return bool(reader.finish(state));
}

bool byTree(std::string_view body) {
  companionState state;
  testing::firstValueReader reader;
  reader.feed(body);
  auto value = reader.finish();
  return value && decodeState(*value, state);
}

// What callgrind is told to count (--toggle-collect): the reads alone.
[[gnu::noinline]] int readTimes(bool (*read)(std::string_view), std::string_view body, int times) {
  int failed = 0;
  for (int i = 0; i < times; ++i) failed += read(body) ? 0 : 1;
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: decode_cost stream|tree shift|large TIMES\n");
    return 2;
  }
  const std::string_view way = argv[1];
  const std::string body =
      std::string_view(argv[2]) == "large" ? largeStateDocument() : shiftStateDocument();
  const auto read = way == "tree" ? byTree : byStream;
  // The first reads fill the allocator's caches, as the plugin's earlier
  // refreshes have.
  readTimes(read, body, 3);
  if (readTimes(read, body, std::atoi(argv[3])) != 0) {
    std::fprintf(stderr, "decode_cost: the document did not read\n");
    return 1;
  }
  return 0;
}
