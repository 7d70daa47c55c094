// Google Benchmark cases of kelvo's input stage: reading a pair, trimming
// the identical ends and classing the lines, under each white-space mode,
// and the prefix scan of identical inputs.  Inputs are generated in
// anonymous files: lines of 20 to 60 bytes, one line in a thousand
// changed on side 1.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "input/input.h"

namespace
{

int anonymous_file(const std::string &data)
{
  int fd = memfd_create("bench", 0);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0)
      abort();
    done += static_cast<size_t>(n);
  }
  return fd;
}

// side 0 and side 1 of about size bytes; side 1 has one line in a thousand
// changed unless identical is set.
void make_pair(size_t size, bool identical, int fds[2])
{
  std::string a, b;
  a.reserve(size + 64);
  b.reserve(size + 64);
  uint64_t state = 12345;
  for (lin i = 0; a.size() < size; i++) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    std::string line = "\t";
    line += std::to_string(state >> 20);
    line.append((state >> 8) % 40, i % 3 ? 'x' : ' ');
    line += " end;\n";
    a += line;
    if (!identical && i % 1000 == 500)
      line.insert(1, "changed ");
    b += line;
  }
  fds[0] = anonymous_file(a);
  fds[1] = anonymous_file(b);
}

void run_pair(benchmark::State &state, bool identical, ws_mode_t mode, bool fold)
{
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  int fds[2];
  make_pair(size, identical, fds);
  output_style = style_normal;
  context = 0;
  horizon_lines = 0;
  tabsize = 8;
  ignore_white_space = mode;
  ignore_case = fold;
  no_kelvo_means_no_output = true;
  for (auto _ : state) {
    input_file sides[2] = {};
    for (int i = 0; i < 2; i++) {
      lseek(fds[i], 0, SEEK_SET);
      sides[i].fd = fds[i];
      sides[i].file_name = "bench";
      fstat(fds[i], &sides[i].status);
    }
    bool binary = read_files(sides, false);
    benchmark::DoNotOptimize(binary);
    for (auto &side : sides) {
      free(side.line_starts + side.line_starts_origin);
      free(side.line_classes);
    }
    // An identical side 1 shares side 0's storage.
    free(sides[0].contents);
    if (sides[1].contents != sides[0].contents)
      free(sides[1].contents);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 *
                          static_cast<int64_t>(size));
  close(fds[0]);
  close(fds[1]);
}

void BM_read_and_hash(benchmark::State &state)
{
  run_pair(state, false, static_cast<ws_mode_t>(state.range(1)), false);
}

void BM_read_and_hash_ignore_case(benchmark::State &state)
{
  run_pair(state, false, ws_none, true);
}

void BM_identical(benchmark::State &state)
{
  run_pair(state, true, ws_none, false);
}

} // namespace

BENCHMARK(BM_read_and_hash)
    ->ArgsProduct({{16},
                   {ws_none, ws_tab_expansion, ws_trailing, ws_tab_and_trailing, ws_space_change,
                    ws_all}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_and_hash_ignore_case)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_identical)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
