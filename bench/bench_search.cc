// Google Benchmark cases of the line stage of the engine (discarding,
// the edit-script search and boundary shifting) on generated class
// vectors: scattered changes at three sizes, a dense edit (also searched
// minimally), sequences with no class in common, a shuffle, and a few
// classes repeated throughout.  Each case reports lines per second over
// both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/engine.h"

namespace
{

enum shape { sparse, dense, disjoint, shuffled, repetitive };

void make_pair(shape s, lin n, std::vector<lin> &a, std::vector<lin> &b)
{
  std::mt19937_64 rng(42);
  const lin alphabet = s == repetitive ? 5 : n;
  a.resize(static_cast<size_t>(n));
  for (lin &c : a)
    c = 1 + static_cast<lin>(rng() % static_cast<uint64_t>(alphabet));
  b.clear();
  const double rate = s == sparse ? 0.001 : 0.05;
  switch (s) {
  case disjoint:
    for (lin i = 0; i < n; ++i)
      b.push_back(n + 1 + static_cast<lin>(rng() % static_cast<uint64_t>(n)));
    break;
  case shuffled:
    b = a;
    std::shuffle(b.begin(), b.end(), rng);
    break;
  default:
    for (lin c : a) {
      if (std::uniform_real_distribution<double>(0, 1)(rng) >= (s == repetitive ? 0.01 : rate)) {
        b.push_back(c);
        continue;
      }
      switch (rng() % 3) {
      case 0:
        break;
      case 1:
        b.push_back(c);
        [[fallthrough]];
      default:
        b.push_back(1 + static_cast<lin>(rng() % static_cast<uint64_t>(2 * alphabet)));
      }
    }
  }
}

void search(benchmark::State &state, shape s, bool want_minimal = false)
{
  const bool saved_minimal = minimal;
  minimal = want_minimal;
  std::vector<lin> a, b;
  make_pair(s, state.range(0), a, b);
  lin limit = 1;
  for (lin c : a)
    limit = std::max(limit, c + 1);
  for (lin c : b)
    limit = std::max(limit, c + 1);
  for (auto _ : state) {
    input_file sides[2] = {};
    sides[0].line_classes = a.data();
    sides[0].compared_line_count = static_cast<lin>(a.size());
    sides[1].line_classes = b.data();
    sides[1].compared_line_count = static_cast<lin>(b.size());
    sides[0].class_limit = sides[1].class_limit = limit;
    mark_changes(sides);
    benchmark::DoNotOptimize(sides[0].change_marks[0]);
    release_change_marks(sides);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size() + b.size()));
  minimal = saved_minimal;
}

} // namespace

BENCHMARK_CAPTURE(search, sparse, sparse)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(search, dense, dense)->Arg(100000);
// Every line searched, most of them in no snake: the first look at each
// diagonal's digests is the inner loop.
BENCHMARK_CAPTURE(search, dense_minimal, dense, true)->Arg(100000);
BENCHMARK_CAPTURE(search, disjoint, disjoint)->Arg(100000);
BENCHMARK_CAPTURE(search, shuffled, shuffled)->Arg(100000);
BENCHMARK_CAPTURE(search, repetitive, repetitive)->Arg(100000)->Arg(1000000);
