#!/usr/bin/env python3
"""What the docs test extracts from a page: the C++ blocks alone, whole, with their page's headers and inputs."""

import importlib.machinery
import importlib.util
import pathlib
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "docs-snippets"
loader = importlib.machinery.SourceFileLoader("docs_snippets", str(SCRIPT))
snippets = importlib.util.module_from_spec(importlib.util.spec_from_loader("docs_snippets", loader))
loader.exec_module(snippets)

PAGE = """# A page

Headers: `<korvex/sweep.h>`

````markdown
```cpp
shown as text, not compiled
```
````

```c++
// Given: const std::map<int, std::vector<VekBody*>>& bodies, std::pair<int, int> range
int count = static_cast<int>(bodies.size()) + range.first;
```

Headers: `<vector>`

~~~cpp
std::vector<int> values;
~~~

```cpp
const char* fence = "```";
```

```sh
Headers: `<not/a/header.h>`
```
"""


class Extraction(unittest.TestCase):
    def test_blocks_and_headers(self):
        found = snippets.blocks(PAGE)
        self.assertEqual([start for start, _ in found], [12, 19, 23])
        self.assertEqual(found[2][1], ['const char* fence = "```";'])
        self.assertEqual(snippets.page_headers(PAGE), ["<korvex/sweep.h>", "<vector>"])

    def test_given_line_becomes_parameters(self):
        start, body = snippets.blocks(PAGE)[0]
        source = snippets.fragment_source("page.md", start, body, ["<korvex/sweep.h>"])
        self.assertIn("Snippet(VekGeoFactory& factory, VekTopData& top_data, "
                      "const std::map<int, std::vector<VekBody*>>& bodies, std::pair<int, int> range) {", source)
        # The Given line leaves a blank line, so that the compiler's line numbers are the page's.
        self.assertIn('#line 12 "page.md"\n\nint count', source)

    def test_unclosed_block_is_an_error(self):
        with self.assertRaises(SystemExit):
            snippets.blocks("````cpp\nint a;\n```\n")

    def test_every_block_is_written(self):
        with tempfile.TemporaryDirectory() as scratch:
            page = pathlib.Path(scratch) / "page.md"
            page.write_text(PAGE + "\n```cpp\nint main() {}\n```\n")
            sys.argv = ["docs-snippets", str(pathlib.Path(scratch) / "out"), str(page)]
            snippets.main()
            written = sorted(path.name for path in (pathlib.Path(scratch) / "out" / "src").iterdir())
            self.assertEqual(written, ["page_1.cpp", "page_2.cpp", "page_3.cpp", "page_4.cpp"])
            cmake = (pathlib.Path(scratch) / "out" / "CMakeLists.txt").read_text()
            self.assertIn("add_executable(page_4 src/page_4.cpp)", cmake)


if __name__ == "__main__":
    unittest.main()
