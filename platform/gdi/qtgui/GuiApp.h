// QtGui needs an application object for its font database.
#pragma once

namespace plat::gdi {

// Makes sure a QGuiApplication exists: the program's own when it has one, otherwise one made
// here on first use (with the offscreen platform when none is set and there is no display), kept
// until the process ends. Also registers the face substitutions for the system's font names.
void EnsureGuiApplication();

} // namespace plat::gdi
