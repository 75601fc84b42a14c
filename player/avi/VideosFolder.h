// The user's videos folder, where exported AVI files go unless the user chooses another: the
// XDG_VIDEOS_DIR of the user's folder settings ($XDG_CONFIG_HOME/user-dirs.dirs, by default
// ~/.config/user-dirs.dirs) when that folder exists, else ~/Videos when it exists, else the home
// folder, else the current folder.
#pragma once

#include <string>

std::wstring UserVideosFolder();
