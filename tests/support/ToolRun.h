#pragma once

#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pallad::test {

struct ToolRun {
    bool started = false;  // false when the tool is not installed
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// Runs an independent command-line tool with `arguments` (each passed as one
// word, no shell), so that tests check our output with a second reader.
inline ToolRun runTool(const std::string& tool, const std::vector<std::string>& arguments) {
    ToolRun run;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned == 0) {
        run.started = true;
        char chunk[4096];
        for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) run.output.append(chunk, got);
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        // posix_spawnp reports a missing program as exit 127 of the child.
        if (run.exitCode == 127) run.started = false;
    }
    close(pipeEnds[0]);
    return run;
}

// Changes a picture's metadata in place with the exiv2 tool, an independent
// writer, e.g. {"set Exif.Image.Orientation 6"}.
inline ToolRun exiv2Modify(const std::string& file, const std::vector<std::string>& changes) {
    std::vector<std::string> arguments;
    for (const std::string& change : changes) arguments.insert(arguments.end(), {"-M", change});
    arguments.push_back(file);
    return runTool("exiv2", arguments);
}

}  // namespace pallad::test
