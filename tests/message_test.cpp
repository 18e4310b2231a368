// Messages go out whole, in one write each, so that they stay apart from
// what other processes write to the same stream.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cli/message.h"

namespace {

struct WritesT {
  std::vector<std::string> texts;
  int error;  // what every write returns
};

int keep_write(void* ctx, const char* text, size_t size) {
  auto* writes = static_cast<WritesT*>(ctx);
  writes->texts.emplace_back(text, size);
  return writes->error;
}

TEST(Message, PartsGoOutInOneWrite) {
  const std::string long_name(3 * kMessageOnStack, 'n');
  const struct {
    std::vector<const char*> parts;
    std::string text;
  } cases[] = {
      {{"file.rec", ": ", "No such file or directory", "\n"}, "file.rec: No such file or directory\n"},
      {{"stdout: No space left on device\n"}, "stdout: No space left on device\n"},
      {{"\n"}, "\n"},
      // Longer than the stack holds: memory is taken, and still one write.
      {{long_name.c_str(), ": ", "Is a directory", "\n"}, long_name + ": Is a directory\n"},
      // Nothing to say: no write at all.
      {{"", ""}, ""},
  };
  for (const auto& c : cases) {
    WritesT writes{{}, 0};
    EXPECT_EQ(send_message(MessageSinkT{keep_write, &writes}, c.parts.data(), c.parts.size()), 0);
    std::vector<std::string> expected;
    if (!c.text.empty()) expected.push_back(c.text);
    EXPECT_EQ(writes.texts, expected) << c.text.substr(0, 40);
  }
}

TEST(Message, FailedWriteIsReturned) {
  WritesT writes{{}, ENOSPC};
  const char* const parts[] = {"Usage x", " filename\n"};
  EXPECT_EQ(send_message(MessageSinkT{keep_write, &writes}, parts, 2), ENOSPC);
  EXPECT_EQ(writes.texts.size(), 1u);
}

}  // namespace
