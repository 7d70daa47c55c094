// Threads for the edit-script search: a budget of spare threads shared by
// every parallel part of one search, and a team that runs the chunks of
// one edit round together with the calling thread.
//
// Only the scheduling is here; what runs, and so every reach value, split
// point and mark, is the same as on one thread.
#pragma once

#include <cstddef>
#include <functional>

// How many of want spare threads the caller may start (possibly 0), and
// their return when they have ended.
int borrow_search_threads(int want);
void return_search_threads(int count);

// Searches of halves running on threads of their own come and go; a
// team takes its share of the threads among the searches running.
void search_started();
void search_ended();
int team_share();

// Sets the threads of a search, the caller's included, and whether the
// least work worth threads is the smallest, instead of what the thread
// budget and its size threshold give; only while no search runs (tests).
void set_search_threads(int total, bool small_work);

// The least work worth threads: a round of this many diagonals, a half
// of this many elements, and a half of this many elements that is to be
// searched minimally because the search around it gave up (its lines are
// dense with changes, so a small one is still costly); all 1 under the
// test setting.
size_t search_team_min_diagonals();
size_t search_half_min_elements();
size_t search_dense_half_min_elements();

// Helper threads that wait, spinning, for the rounds of one middle search.
class search_team
{
public:
  // Starts up to helpers threads (those the budget grants).
  explicit search_team(int helpers);
  // Ends and joins them, and returns them to the budget.
  ~search_team();
  search_team(const search_team &) = delete;
  search_team &operator=(const search_team &) = delete;

  // Threads that take part in a round, the caller included.
  int size() const;

  // Runs work(0) .. work(chunks - 1), each once, on the helpers and the
  // caller; returns when every chunk has returned.
  void run(size_t chunks, const std::function<void(size_t)> &work);

  struct state;

private:
  state *s;
};
