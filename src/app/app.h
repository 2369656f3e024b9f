#pragma once
namespace td {
// Parses the options, assembles the services and backends, runs the program and
// returns its exit status.
int appMain(int argc, char** argv);
}  // namespace td
