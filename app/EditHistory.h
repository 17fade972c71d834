#pragma once

#include "scene/UndoHistory.h"
#include "world/World.h"

namespace brakovel {

// The program's undo steps over the history of whole world states: each
// edit is one step, and so is a run ("Start" to "Stop") and a series of
// single steps with nothing else in between.
//
// An edit while running splits the run: the run up to the edit, the edit,
// and the run after it are steps of their own. An undo or redo while running
// works as when stopped and the run goes on from the restored world: the
// steps run since the run began (or since the last edit, undo or redo) are
// dropped with the world they led to, so they never become a step of their
// own and the redo steps stay. An undo or redo after a series of single
// steps first closes the series as its step.
class EditHistory {
 public:
  explicit EditHistory(UndoHistory& steps) : steps_(steps) {}

  // Right before and right after an edit (a tool's press or release,
  // "Leeren", opening a scene); EndEdit is true when the edit changed the world.
  void BeginEdit(World& world);
  bool EndEdit(World& world);

  // "Start" and "Stop"; the run is one step when it changed the world.
  void StartRun(World& world);
  void StopRun(World& world);
  bool Running() const { return open_ == Open::Run; }

  // Right before a single step taken while stopped; the series goes on
  // until EndSeries or any other action.
  void SingleStep(World& world);
  void EndSeries(World& world);

  // False when there is nothing to undo or redo.
  bool Undo(World& world);
  bool Redo(World& world);

 private:
  enum class Open { Nothing, Run, Series };

  // Closes what is open as its step, then records the world for the new span.
  void OpenSpan(World& world, Open span);
  void Close(World& world);
  bool Walk(World& world, bool undo);

  UndoHistory& steps_;
  Open open_ = Open::Nothing;
  bool runResumes_ = false;  // an edit in a run: the run goes on after it
};

}  // namespace brakovel
