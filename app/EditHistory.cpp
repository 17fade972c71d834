#include "app/EditHistory.h"

namespace brakovel {

void EditHistory::Close(World& world) {
  if (open_ != Open::Nothing) {
    steps_.Commit(world);
    open_ = Open::Nothing;
  }
}

void EditHistory::BeginEdit(World& world) {
  runResumes_ = open_ == Open::Run;
  Close(world);
  steps_.Record(world);
}

bool EditHistory::EndEdit(World& world) {
  const bool changed = steps_.Commit(world);
  if (runResumes_) {
    runResumes_ = false;
    StartRun(world);
  }
  return changed;
}

void EditHistory::OpenSpan(World& world, Open span) {
  Close(world);
  steps_.Record(world);
  open_ = span;
}

void EditHistory::StartRun(World& world) { OpenSpan(world, Open::Run); }

void EditHistory::StopRun(World& world) {
  if (open_ == Open::Run) {
    Close(world);
  }
}

void EditHistory::SingleStep(World& world) {
  if (open_ != Open::Series) {
    OpenSpan(world, Open::Series);
  }
}

void EditHistory::EndSeries(World& world) {
  if (open_ == Open::Series) {
    Close(world);
  }
}

bool EditHistory::Undo(World& world) { return Walk(world, true); }

bool EditHistory::Redo(World& world) { return Walk(world, false); }

bool EditHistory::Walk(World& world, bool undo) {
  const bool running = open_ == Open::Run;
  if (running && (undo ? steps_.UndoSteps() : steps_.RedoSteps()) == 0) {
    return false;  // the run goes on as one step
  }
  if (running) {
    // The run so far is dropped, not recorded: the walk restores a state
    // from before it, and the run goes on from there.
    open_ = Open::Nothing;
  } else {
    Close(world);
  }
  const bool walked = undo ? steps_.Undo(world) : steps_.Redo(world);
  if (running) {
    StartRun(world);
  }
  return walked;
}

}  // namespace brakovel
