#pragma once

#include <string>

#include "app/Program.h"
#include "platform/Toolkit.h"

namespace brakovel {

// A short German help text for a control, shown while the pointer rests on
// it. The keys it names are those of the control, or of the commands that
// change what it shows.
struct ControlTip {
  ControlHandle MainWindow::*control;
  const char* text;
  ControlHandle MainWindow::*keysOf[3] = {};
};

// Every control of the main window but the world view, where a tip would
// cover what is drawn and, being a window of its own, hide the view from the
// pointer under it.
inline constexpr ControlTip kControlTips[] = {
    {&MainWindow::startStopButton, "Simulation starten oder anhalten"},
    {&MainWindow::stepButton, "Einen Schritt rechnen (nur angehalten)"},
    {&MainWindow::materialList, "Material der neuen Teilchen"},
    {&MainWindow::toolList, "Werkzeug der linken Maustaste: zeichnen, greifen, zünden"},
    {&MainWindow::worldFrame, "Die ganze Welt"},
    {&MainWindow::clearButton, "Alle Teilchen entfernen, die Bodenreihe bleibt"},
    {&MainWindow::gravityCheckBox, "Schwerkraft ein / aus"},
    {&MainWindow::paceLabel, "Schritte pro Sekunde im Lauf"},
    {&MainWindow::paceChoice, "Schritte pro Sekunde im Lauf"},
    {&MainWindow::particleCountLabel, "Teilchen in der Welt"},
    {&MainWindow::stepCountLabel, "Schritte seit „Leeren“ oder dem Öffnen der Szene"},
    {&MainWindow::zoomLabel,
     "Maßstab der Ansicht; das Mausrad über der Ansicht ändert ihn um den Punkt unter dem Zeiger",
     {&MainWindow::zoomInAction, &MainWindow::zoomOutAction, &MainWindow::zoomHomeAction}},
};

// The tip of a control, with the keys that act on it: "… (Leertaste)".
std::string TipWithKeys(const ControlTip& tip);
// Gives every control of the table its tip.
void SetControlTips(const MainWindow& main, WindowSystem& windows);

}  // namespace brakovel
