# Writes a C++ source that holds a text file as a string constant, so data
# files stay data and still travel inside the program.
#   cmake -DIN=<file> -DOUT=<file.cpp> -DNAME=<symbol> -DHEADER=<include> -P embed_text.cmake
file(READ "${IN}" _content)
string(FIND "${_content}" ")tvxembed\"" _clash)
if(NOT _clash EQUAL -1)
  message(FATAL_ERROR "${IN} contains the embedding delimiter")
endif()
get_filename_component(_name "${IN}" NAME)
file(WRITE "${OUT}.tmp"
  "// generated from ${_name} by embed_text.cmake, do not edit\n"
  "#include \"${HEADER}\"\n\n"
  "namespace tvx::data {\n"
  "const std::string_view ${NAME} = R\"tvxembed(${_content})tvxembed\";\n"
  "}  // namespace tvx::data\n")
file(RENAME "${OUT}.tmp" "${OUT}")
