#include "shell_command.h"

#include <cstdio>
#include <sys/wait.h>

namespace shelltest {

Output run(const std::string& command)
{
    Output o;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return o;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        o.text.append(buffer, n);
    const int status = pclose(p);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace shelltest
