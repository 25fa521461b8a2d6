# The Node.js that runs the npm tools (Elgato's CLI, the browser test, the
# interop tests' server): the one that tools/setup put into tools/node when
# the machine's own is older than the tools accept (20), else the machine's.
# Looked up again at each configure, so that a setup run since is seen.
unset(VAREK_NODE CACHE)
find_program(VAREK_NODE NAMES node nodejs HINTS ${CMAKE_SOURCE_DIR}/tools/node/node_modules/.bin
             NO_CACHE)
if(VAREK_NODE)
  get_filename_component(VAREK_NODE_BIN ${VAREK_NODE} DIRECTORY)
  # The npm tools' scripts start with "#!/usr/bin/env node": they take the
  # first node on PATH, so that one comes first. For a command, and for a
  # test's ENVIRONMENT_MODIFICATION.
  set(VAREK_NODE_PATH "PATH=path_list_prepend:${VAREK_NODE_BIN}")
  set(VAREK_WITH_NODE ${CMAKE_COMMAND} -E env --modify ${VAREK_NODE_PATH})
else()
  # The tools then fail and say that Node.js is missing.
  set(VAREK_NODE_PATH "PATH=reset:")
endif()
