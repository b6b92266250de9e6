/*
 * Gives the abstract movie player interface its defaulted virtual destructor.
 */
#include "viewer/movie_viewer.h"

namespace viewer {

MovieViewer::~MovieViewer() = default;

} // namespace viewer
