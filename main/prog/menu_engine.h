// The menu engine: a tree of path routines named by their menu path ("_"
// the main menu, "_A" its first item, "_AB" the second item under "_A").  A
// path routine either fills the prompt list O and returns the box corner
// "row,col" (a submenu) or does its work and returns "" (a leaf).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"

namespace tvx::prog {

// The prompt list shared with the path routines (O[1] ... O[20]; O[0] unused).
std::array<std::string, 21>& O();
// The screen saved before each path routine and restored after it; a
// routine that draws what must stay (the main screen, the company panel)
// saves it again.
screen::Region& SCR();

using PathRoutine = std::function<std::string()>;
// The routine of a path; nullptr when the tree has none.
const PathRoutine* find_path_routine(std::string_view path);
// Every path of the tree in path order ("_", "_A", "_AA" ...); a leaf is a
// path that no other one extends.
std::vector<std::string> menu_paths();

// Fills O with the prompts, each padded to the longest of them with one
// blank on each side, and returns the corner.
std::string submenu(std::string_view corner, const std::vector<std::string>& prompts);

// The main menu's hand-over items (n-5 ... n-1).
void ARCH();
void ZADANIE1();
void ZADANIE2();
void INSTALUJ();

}  // namespace tvx::prog
