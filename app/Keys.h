#pragma once

#include <string>

#include "app/Program.h"
#include "platform/Toolkit.h"

namespace brakovel {

// One key of the program: it acts on its control exactly as the gesture by
// the user would, so the main loop sees the same Control event as from a
// click. A command without a visible control binds to an action handle.
struct KeyBinding {
  const char* key;    // as BindKey names it
  const char* shown;  // as the key overview names it
  ControlHandle MainWindow::*control;
  KeyGesture gesture;
  const char* meaning;
};

inline constexpr KeyBinding kKeyBindings[] = {
    {"Space", "Leertaste", &MainWindow::startStopButton, KeyGesture::Click, "Start / Stop"},
    {"S", "S", &MainWindow::stepButton, KeyGesture::Click, "Schritt (nur angehalten)"},
    {"G", "G", &MainWindow::gravityCheckBox, KeyGesture::Click, "Schwerkraft ein / aus"},
    {"+", "+", &MainWindow::paceChoice, KeyGesture::ChoosePrevious, "Tempo schneller"},
    {"-", "−", &MainWindow::paceChoice, KeyGesture::ChooseNext, "Tempo langsamer"},
    {"F1", "F1", &MainWindow::helpAction, KeyGesture::Click, "diese Hilfe"},
    {"Ctrl+Z", "Strg+Z", &MainWindow::undoAction, KeyGesture::Click, "Rückgängig"},
    {"Ctrl+Shift+Z", "Strg+Umschalt+Z", &MainWindow::redoAction, KeyGesture::Click, "Wiederholen"},
    {"Ctrl+Y", "Strg+Y", &MainWindow::redoAction, KeyGesture::Click, "Wiederholen"},
    {"Ctrl+S", "Strg+S", &MainWindow::saveAction, KeyGesture::Click, "Szene speichern"},
    {"Ctrl+O", "Strg+O", &MainWindow::openAction, KeyGesture::Click, "Szene öffnen"},
    {"PgUp", "Bild↑", &MainWindow::zoomInAction, KeyGesture::Click, "Ansicht vergrößern"},
    {"PgDown", "Bild↓", &MainWindow::zoomOutAction, KeyGesture::Click, "Ansicht verkleinern"},
    {"Home", "Pos1", &MainWindow::zoomHomeAction, KeyGesture::Click, "Originalgröße 1:1, Ansicht zurück"},
};

// The caption of the key overview's page in the help window.
inline constexpr const char* kKeyOverviewCaption = "Tasten und Maus";

// Binds every key of the table to its control of `main`.
void BindKeys(const MainWindow& main, WindowSystem& windows);
// The overview of the keys and the mouse buttons: one line per entry, the
// name and its meaning separated by a tab.
std::string KeyOverview();

}  // namespace brakovel
