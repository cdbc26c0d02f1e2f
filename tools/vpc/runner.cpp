/*
 * Takes a scenario file from text to verdict: Load parses it, RunScenario plays it on a new
 * virtual PC and gathers an Outcome, and the result is then either checked and reported or dumped.
 * The machine lives only inside RunScenario, so whatever the later steps need has to be in the
 * Outcome before it returns. Load prints its own failures, so its callers just return false.
 */
#include "runner.h"

#include <exception>
#include <fstream>
#include <sstream>

#include "dump.h"
#include "expectations.h"
#include "installer/command_line.h"
#include "installer/program.h"
#include "machine.h"
#include "parser.h"
#include "report.h"

namespace dovoze::vpc {
namespace {

std::vector<NamedFile> Files(const sim::SimPc& pc) {
  std::vector<NamedFile> files;
  for (const std::string& path : pc.FilePaths()) files.push_back({path, *pc.File(path)});
  return files;
}

void TakeScreen(const sim::SimPc& pc, Outcome& outcome) {
  outcome.rows = pc.ScreenRows();
  outcome.cells.assign(static_cast<std::size_t>(outcome.rows * kScreenColumns), platform::Cell{});
  for (int row = 1; row <= outcome.rows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      // Cells are stored row by row from index 0 while the screen counts from 1: row 2, column 1
      // lands at index kScreenColumns.
      outcome.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)] =
          pc.CellAt(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
    }
  }
  outcome.cursor = pc.Cursor();
  outcome.shape = pc.Shape();
}

// False, with a FAIL line printed, when the file cannot be opened or read.
bool Load(const std::string& path, Scenario& scenario, std::ostream& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Report(path, {{0, "cannot open the file"}}, out);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  ParseError error;
  if (!ParseScenario(text.str(), scenario, error)) {
    Report(path, {{error.line, error.message}}, out);
    return false;
  }
  return true;
}

}  // namespace

Outcome RunScenario(const Scenario& scenario) {
  sim::SimPc pc;
  SetUpMachine(scenario, pc);
  Outcome outcome;
  // Taken after the set-up and before the program can write, so the outcome holds the files from
  // both sides of the run.
  outcome.files_at_start = Files(pc);
  const std::vector<std::string_view> args(scenario.args.begin(), scenario.args.end());
  const CommandLine command_line = ReadCommandLine(args, {.version = "8.01", .leaving = "", .needs = "", .no_screen = ""});
  // A command line that is answered outright never starts the program; fields not set here, such
  // as tones and prompts, keep their defaults.
  if (const auto* answer = std::get_if<CommandLineAnswer>(&command_line)) {
    outcome.exit_code = static_cast<uint8_t>(answer->exit_code);
    outcome.stdout_bytes = answer->out;
    outcome.stderr_text = answer->err;
    outcome.files = Files(pc);
    TakeScreen(pc, outcome);
    return outcome;
  }
  try {
    outcome.exit_code = RunDovoze(pc, std::get<RunRequest>(command_line));
  } catch (const sim::RunStopped& stop) {
    outcome.stopped = stop.reason;
  } catch (const std::exception& error) {
    outcome.stopped = std::string("the run failed: ") + error.what();
  }
  // Also reached after a stop or a caught exception, so a failed run still yields its screen,
  // output and files.
  TakeScreen(pc, outcome);
  outcome.stdout_bytes.assign(pc.Stdout().begin(), pc.Stdout().end());
  outcome.stderr_text = pc.Stderr();
  outcome.tones = pc.Tones();
  outcome.probes = pc.Probes();
  outcome.prompts = pc.Prompts();
  outcome.vectors_restored = pc.VectorsRestored();
  outcome.files = Files(pc);
  return outcome;
}

bool RunFile(const std::string& path, std::ostream& out) {
  Scenario scenario;
  if (!Load(path, scenario, out)) return false;
  return Report(path, CheckScenario(scenario, RunScenario(scenario)), out);
}

bool DumpFile(const std::string& path, std::ostream& out) {
  Scenario scenario;
  if (!Load(path, scenario, out)) return false;
  // The expectations are not checked here; after loading, only a non-empty stop reason makes the
  // result false.
  Outcome outcome = RunScenario(scenario);
  Dump(outcome, out);
  return outcome.stopped.empty();
}

}  // namespace dovoze::vpc
