// import: makes an artist's .bin, .xb or .ans file into a page source.
//
//   import [-o FILE] [--prompt 23|24|none] FILE.(bin|xb|ans) NAME
//
// Writes screen/pages/NAME.page (run from the repository's root), or FILE.
// Over an existing source its header lines, comments and colour keys stay;
// --prompt gives a new page's prompt row (none when not given). On any
// error: a message on stderr, exit status 1, the source left as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/output_file.h"
#include "tools/page_import.h"
#include "tools/page_source.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// Far more than any 80 x 25 picture needs, however it is written.
constexpr std::size_t FILE_MAX = 1 << 20;

int usage(const char* why) {
  std::fprintf(stderr,
               "import: %s\n"
               "usage: import [-o FILE] [--prompt 23|24|none] FILE.(bin|xb|ans) NAME\n",
               why);
  return EXIT_USAGE;
}

bool read_whole(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  const char* output = nullptr;
  const char* prompt = nullptr;
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    const bool o = std::strcmp(argv[i], "-o") == 0;
    const bool p = std::strcmp(argv[i], "--prompt") == 0;
    if (o || p) {
      if (i + 1 == argc) return usage("an option lacks its value");
      (o ? output : prompt) = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage("unknown option");
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 2) return usage("give the art file and the page's name");
  int prompt_row = NO_PROMPT;
  if (prompt) {
    if (std::strcmp(prompt, "23") == 0 || std::strcmp(prompt, "24") == 0)
      prompt_row = std::atoi(prompt);
    else if (std::strcmp(prompt, "none") != 0)
      return usage("--prompt takes 23, 24 or none");
  }
  const char* file = args[0];
  const char* name = args[1];
  const std::string target = output ? output : std::string("screen/pages/") + name + ".page";

  std::string art;
  if (!read_whole(file, &art)) {
    std::fprintf(stderr, "%s: cannot read\n", file);
    return EXIT_FAILED;
  }
  if (art.size() > FILE_MAX) {
    std::fprintf(stderr, "%s: is %zu bytes, too large to be an 80 x 25 page\n", file, art.size());
    return EXIT_FAILED;
  }
  std::string existing;
  const bool exists = read_whole(target.c_str(), &existing);
  if (exists && prompt)
    std::fprintf(stderr, "import: %s exists: its own prompt row stays, --prompt is not used\n",
                 target.c_str());
  const ImportRequest request{file,
                              reinterpret_cast<const unsigned char*>(art.data()),
                              art.size(),
                              name,
                              exists ? &existing : nullptr,
                              prompt_row};
  std::string source, error;
  if (import_page(request, &source, &error) != ImportResult::WRITTEN) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return EXIT_FAILED;
  }
  if (exists && source == existing) {
    std::printf("%s: unchanged\n", target.c_str());
    return 0;
  }
  if (!write_output_file(target.c_str(), source.data(), source.size())) return EXIT_FAILED;
  std::printf("%s: written\n", target.c_str());
  return 0;
}
