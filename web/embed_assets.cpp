// Build tool: writes the page's files into a C++ source as byte arrays.
//   embed_assets OUT.cpp URLPATH=FILE ...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const struct {
  const char* ext;
  const char* type;
} TYPES[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
};

const char* type_of(const std::string& file) {
  for (const auto& t : TYPES) {
    const std::string ext = t.ext;
    if (file.size() >= ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0)
      return t.type;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: embed_assets OUT.cpp URLPATH=FILE ...\n");
    return 2;
  }
  std::string out =
      "// Made by web/embed_assets; do not edit.\n#include \"web/page_assets.h\"\n\nnamespace {\n";
  std::string table;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "embed_assets: %s is not URLPATH=FILE\n", argv[i]);
      return 2;
    }
    const std::string path = arg.substr(0, eq), file = arg.substr(eq + 1);
    const char* type = type_of(file);
    std::ifstream in(file, std::ios::binary);
    if (!in || type == nullptr) {
      std::fprintf(stderr, "embed_assets: cannot embed %s\n", file.c_str());
      return 1;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = "ASSET_" + std::to_string(i - 2);
    out += "const unsigned char " + name + "[] = {";
    char byte[8];
    for (std::size_t k = 0; k < data.size(); ++k) {
      std::snprintf(byte, sizeof byte, "%s%d,", k % 24 == 0 ? "\n" : "",
                    static_cast<unsigned char>(data[k]));
      out += byte;
    }
    out += "0};\n";
    table += "    {\"" + path + "\", \"" + type + "\", " + name + ", " +
             std::to_string(data.size()) + "},\n";
  }
  out += "}  // namespace\n\nconst WebAsset EMBEDDED_ASSETS[] = {\n" + table +
         "};\nconst std::size_t EMBEDDED_ASSET_COUNT = " + std::to_string(argc - 2) + ";\n";
  std::ofstream o(argv[1], std::ios::binary);
  o << out;
  return o ? 0 : 1;
}
