// The zandrel program: everything happens in runProgram(); this file only
// chooses the real movie player.
#include "app/program.h"
#include "viewer/web/web_movie_viewer.h"

int main(int argc, char** argv)
{
    return zandrel::app::runProgram(argc, argv, [] { return std::make_unique<viewer::WebMovieViewer>(); });
}
