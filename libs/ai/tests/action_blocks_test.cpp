// Finding the model's proposals in its answer: only `action` blocks that hold one readable object count.
#include <orvane/ai/action_blocks.hpp>

#include <gtest/gtest.h>

using namespace orvane::ai;

TEST(ActionBlocks, FindsOnlyReadableActionBlocks)
{
    struct Case {
        std::string_view name;
        std::string_view answer;
        std::vector<ActionBlock> blocks;
    };
    Case const cases[] = {
        { "code block then action",
          "Try this:\n```bash\nls\n```\n```action\n{\"tool\": \"disable_mod\", \"argument\": {\"instanceId\": \"a\", "
          "\"filename\": \"x.jar\"}}\n```\n",
          { { "disable_mod", R"({"instanceId":"a","filename":"x.jar"})" } } },
        { "capital tag", "```Action\n{\"tool\":\"t\",\"argument\":1}\n```", {} },
        { "indented fence, crlf, tag with suffix and spaces",
          "  ``` actions  \r\n    {\"tool\":\"t\",\r\n     \"argument\": [1, 2]}\r\n  ```\r\n",
          { { "t", "[1,2]" } } },
        { "two objects", "```action\n{\"tool\":\"t\",\"argument\":1}\n{\"tool\":\"u\",\"argument\":2}\n```", {} },
        { "object and comment", "```action\n{\"tool\":\"t\",\"argument\":1}\n// done\n```", {} },
        { "no argument", "```action\n{\"tool\":\"t\"}\n```", {} },
        { "string argument", "```action\n{\"tool\":\"t\",\"argument\":\"x\"}\n```", { { "t", "\"x\"" } } },
        { "still open at the end", "```action\n{\"tool\":\"t\",\"argument\":1}\n", {} },
        { "closing fence tagged action",
          "```action\n{\"tool\":\"t\",\"argument\":1}\n```action\n{\"tool\":\"u\",\"argument\":2}\n```",
          { { "t", "1" } } },
        { "two blocks in order",
          "```action\n{\"tool\":\"a\",\"argument\":{}}\n```\ntext\n```action\n{\"argument\":null,\"tool\":\"b\",\"x\":0}\n```",
          { { "a", "{}" }, { "b", "null" } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extract_action_blocks(c.answer), c.blocks);
    }
}
