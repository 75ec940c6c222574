#include "console/hardcopy.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace vk {

namespace fs = std::filesystem;

HardCopyFile::HardCopyFile(fs::path path) : path_(std::move(path)) {}

bool HardCopyFile::writable() const {
  std::error_code ec;
  fs::file_status st = fs::status(path_, ec);
  if (fs::exists(st)) {
    return fs::is_regular_file(st) && ::access(path_.c_str(), W_OK) == 0;
  }
  fs::path dir = path_.parent_path();
  if (dir.empty()) dir = ".";
  return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

static std::string record_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool HardCopyFile::replace_in_place(const std::string& text) {
  // The earlier execution's content is kept in memory, to be put back should
  // the new record not fit.
  std::string old;
  {
    std::ifstream f(path_, std::ios::binary);
    old.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  auto write = [this](const std::string& content) {
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    f << content;
    f.flush();
    return static_cast<bool>(f);
  };
  if (!write(text)) {
    if (!write(old)) {
      std::error_code ec;
      if (fs::is_regular_file(path_, ec)) fs::resize_file(path_, 0, ec);
    }
    return false;
  }
  size_ = text.size();
  records_ = 1;
  return true;
}

bool HardCopyFile::append(const std::vector<std::string>& lines) {
  const std::string text = record_text(lines);
  std::error_code ec;
  if (records_ == 0) {
    // The first record of the execution replaces the file: written beside it
    // and renamed over it, so an earlier execution's file survives a failure.
    // A link is followed, so the file it names is replaced and the link kept;
    // the new file keeps the old one's permissions.
    fs::path target = path_;
    if (fs::is_symlink(path_, ec)) {
      fs::path resolved = fs::weakly_canonical(path_, ec);
      if (!ec) target = resolved;
    }
    std::string helper(".");
    helper.append(target.filename().string()).append(".").append(std::to_string(::getpid())).append(".tmp");
    const fs::path tmp = target.parent_path() / helper;
    {
      std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
      if (!f.is_open()) {
        // No file can be made beside it (a folder that is not writable
        // holding a writable file): replace the content in place.
        return replace_in_place(text);
      }
      f << text;
      f.flush();
      if (!f) {
        f.close();
        fs::remove(tmp, ec);
        return false;
      }
    }
    const fs::file_status old_status = fs::status(target, ec);
    if (fs::is_regular_file(old_status)) fs::permissions(tmp, old_status.permissions(), ec);
    fs::rename(tmp, target, ec);
    if (ec) {
      fs::remove(tmp, ec);
      return false;
    }
  } else {
    bool ok;
    {
      std::ofstream f(path_, std::ios::binary | std::ios::app);
      f << text;
      f.flush();
      ok = static_cast<bool>(f);
    }
    if (!ok) {
      // Take back whatever part of the record reached the file.
      fs::resize_file(path_, size_, ec);
      return false;
    }
  }
  size_ += text.size();
  ++records_;
  return true;
}

}  // namespace vk
