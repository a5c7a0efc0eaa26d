# The production ledger: a chip's reserve and records on SQLite and PostgreSQL, and
# reservations per second with eight stations at once.
qb_add_bench(ledger_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ledger_bench.cpp
  LIBS qb_ledger qb_testing_pg)
