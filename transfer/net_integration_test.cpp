// CNet against the real servers: nginx for the URL and HTTP methods,
// pyftpdlib for the two FTP methods. Each suite starts its server once on a
// free loopback port and stops it at the end.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "transfer/net.h"
#include "transfer/net_test_support.h"

namespace kivro {

namespace {

using kivro_test::TempDir;
using namespace net_test;

constexpr uint32_t kFileSize = 350000;  // four chunks of 100000 bytes

struct Site {
  std::unique_ptr<TempDir> root;
  std::map<std::string, std::string> files;  // name -> content
  void Add(const std::string& name, uint64_t size, uint32_t seed) {
    std::string content;
    ASSERT_TRUE(kivro_test::WritePatternFile(root->PosixPath(name), size, seed, &content));
    files[name] = content;
  }
};

// "<connection> <status>" -> status
std::string StatusOf(const std::string& entry) { return entry.substr(entry.find(' ') + 1); }

std::string ReadLocal(const TempDir& dir, const std::string& name) {
  std::string content;
  kivro_test::ReadPosixFile(dir.PosixPath(name), &content);
  return content;
}

class NginxNet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!kivro_test::NginxServer::Available()) return;
    site_ = new Site;
    site_->root = std::make_unique<TempDir>("www");
    site_->Add("dist/a.zip", kFileSize, 1);
    site_->Add("dist/b.zip", 123457, 2);
    site_->Add("dist/c.zip", 99999, 3);
    site_->Add("dist/\xED\x95\x9C\xEA\xB8\x80.zip", 1000, 4);  // UTF-8 name on disk
    nginx_ = new kivro_test::NginxServer;
    std::string why;
    started_ = nginx_->Start(site_->root->Posix(), &why);
    why_ = why;
  }
  static void TearDownTestSuite() {
    delete nginx_;
    nginx_ = nullptr;
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    if (!kivro_test::NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    ASSERT_TRUE(started_) << why_;
    Wire(&net_);
  }
  std::string Url(const std::string& name) { return nginx_->BaseUrl() + "/" + name; }
  int32_t ConnectHttp() {
    return net_.ConnectHttp("LAUNCHER", "127.0.0.1", "", "", nginx_->Port());
  }
  // The connection numbers nginx logged for requests of `path`, in order.
  std::vector<std::string> LoggedConnections(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream log(nginx_->AccessLog());
    std::string connection, verb, target, version, status;
    while (log >> connection >> verb >> target >> version >> status)
      if (target == path) out.push_back(connection + " " + status);
    return out;
  }

  static Site* site_;
  static kivro_test::NginxServer* nginx_;
  static bool started_;
  static std::string why_;
  TempDir dir_;
  CNet net_;
};
Site* NginxNet::site_ = nullptr;
kivro_test::NginxServer* NginxNet::nginx_ = nullptr;
bool NginxNet::started_ = false;
std::string NginxNet::why_;

TEST_F(NginxNet, WholeUrlFetchWritesTheFileAndReportsProgress) {
  ASSERT_EQ(net_.OpenUrlSession("LAUNCHER"), 0);
  std::string local = dir_.WinPath("new/dir/a.zip");  // the folders do not exist yet
  ASSERT_EQ(net_.DownloadUrl(local.c_str(), Url("dist/a.zip").c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "new/dir/a.zip"), site_->files["dist/a.zip"]);
  std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {kFileSize, 0}, {kFileSize, 100000}, {kFileSize, 200000}, {kFileSize, 300000}, {kFileSize, kFileSize}};
  EXPECT_EQ(Rec().progress, expected);
  EXPECT_EQ(Rec().percents, (std::vector<int32_t>{28, 57, 85, 100}));
  EXPECT_EQ(Rec().cancel_calls, 4);
  net_.CloseUrlSession();
}

TEST_F(NginxNet, HttpResumesFromAPartialTemporaryFileWithRange) {
  const std::string& content = site_->files["dist/a.zip"];
  std::string partial = content.substr(0, 123456);
  ASSERT_TRUE(kivro_test::WritePosixFile(dir_.PosixPath("a.zip.dwn"), partial));
  size_t before = nginx_->LoggedRequests();
  ASSERT_EQ(ConnectHttp(), 0);
  ASSERT_EQ(net_.DownloadHttp(dir_.WinPath("a.zip").c_str(), Url("dist/a.zip").c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "a.zip"), content);
  EXPECT_FALSE(kivro_test::PosixFileExists(dir_.PosixPath("a.zip.dwn")));
  ASSERT_FALSE(Rec().progress.empty());
  EXPECT_EQ(Rec().progress.front(), std::make_pair(kFileSize, 123456u));
  EXPECT_EQ(Rec().percents.front(), 35);  // 123456 * 100 / 350000
  ASSERT_TRUE(nginx_->WaitForLoggedRequests(before + 1));
  EXPECT_EQ(StatusOf(LoggedConnections("/dist/a.zip").back()), "206");
}

TEST_F(NginxNet, CompleteTemporaryFileIsAnswered416AndFetchedAgain) {
  const std::string& content = site_->files["dist/c.zip"];
  ASSERT_TRUE(kivro_test::WritePosixFile(dir_.PosixPath("c.zip.dwn"), content));
  size_t before = nginx_->LoggedRequests();
  ASSERT_EQ(ConnectHttp(), 0);
  ASSERT_EQ(net_.DownloadHttp(dir_.WinPath("c.zip").c_str(), Url("dist/c.zip").c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "c.zip"), content);
  ASSERT_TRUE(nginx_->WaitForLoggedRequests(before + 2));
  std::vector<std::string> log = LoggedConnections("/dist/c.zip");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(StatusOf(log[log.size() - 2]), "416");
  EXPECT_EQ(StatusOf(log.back()), "200");
}

TEST_F(NginxNet, EmptyTemporaryFileIsAPlainRequest) {
  ASSERT_TRUE(kivro_test::WritePatternFile(dir_.PosixPath("b.zip.dwn"), 0, 0));
  size_t before = nginx_->LoggedRequests();
  ASSERT_EQ(ConnectHttp(), 0);
  ASSERT_EQ(net_.DownloadHttp(dir_.WinPath("b.zip").c_str(), Url("dist/b.zip").c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "b.zip"), site_->files["dist/b.zip"]);
  ASSERT_TRUE(nginx_->WaitForLoggedRequests(before + 1));
  EXPECT_EQ(StatusOf(LoggedConnections("/dist/b.zip").back()), "200");
}

TEST_F(NginxNet, KeepAliveServesSeveralFilesOnOneConnection) {
  size_t before = nginx_->LoggedRequests();
  ASSERT_EQ(ConnectHttp(), 0);
  for (const char* name : {"a.zip", "b.zip", "c.zip"}) {
    std::string url = Url(std::string("dist/") + name);
    ASSERT_EQ(net_.DownloadHttp(dir_.WinPath(std::string("k/") + name).c_str(), url.c_str(), 0), 0);
    EXPECT_EQ(ReadLocal(dir_, std::string("k/") + name), site_->files[std::string("dist/") + name]);
  }
  ASSERT_TRUE(nginx_->WaitForLoggedRequests(before + 3));
  std::string a = LoggedConnections("/dist/a.zip").back();
  std::string b = LoggedConnections("/dist/b.zip").back();
  std::string c = LoggedConnections("/dist/c.zip").back();
  std::string conn = a.substr(0, a.find(' '));
  EXPECT_EQ(b.substr(0, b.find(' ')), conn);
  EXPECT_EQ(c.substr(0, c.find(' ')), conn);

  // The whole-URL method keeps its connection across files too.
  ASSERT_EQ(net_.OpenUrlSession("LAUNCHER"), 0);
  ASSERT_EQ(net_.DownloadUrl(dir_.WinPath("u/b.zip").c_str(), Url("dist/b.zip").c_str(), 0), 0);
  ASSERT_EQ(net_.DownloadUrl(dir_.WinPath("u/c.zip").c_str(), Url("dist/c.zip").c_str(), 0), 0);
  ASSERT_TRUE(nginx_->WaitForLoggedRequests(before + 5));
  b = LoggedConnections("/dist/b.zip").back();
  c = LoggedConnections("/dist/c.zip").back();
  EXPECT_EQ(b.substr(0, b.find(' ')), c.substr(0, c.find(' ')));
  EXPECT_NE(b.substr(0, b.find(' ')), conn);  // a new session, a new connection
}

TEST_F(NginxNet, CancelAfterTheFirstChunkKeepsItForTheNextCall) {
  const std::string& content = site_->files["dist/a.zip"];
  ASSERT_EQ(ConnectHttp(), 0);
  Rec().cancel_after = 0;
  EXPECT_EQ(net_.DownloadHttp(dir_.WinPath("a.zip").c_str(), Url("dist/a.zip").c_str(), 0), 1);
  EXPECT_EQ(ReadLocal(dir_, "a.zip.dwn"), content.substr(0, 100000));
  EXPECT_EQ(net_.Received(), 0u);  // the chunk is on disk but not counted
  EXPECT_EQ(Rec().progress, (std::vector<std::pair<uint32_t, uint32_t>>{{kFileSize, 0}}));
  EXPECT_EQ(GetLastErrorInfo().code, 0);  // a stop is not an error
  EXPECT_FALSE(kivro_test::PosixFileExists(dir_.PosixPath("a.zip")));

  Rec().cancel_after = -1;
  ASSERT_EQ(net_.DownloadHttp(dir_.WinPath("a.zip").c_str(), Url("dist/a.zip").c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "a.zip"), content);
}

TEST_F(NginxNet, CancelInTheWholeUrlMethodLeavesTheFirstChunkInTheFile) {
  ASSERT_EQ(net_.OpenUrlSession("LAUNCHER"), 0);
  Rec().cancel_after = 0;
  EXPECT_EQ(net_.DownloadUrl(dir_.WinPath("a.zip").c_str(), Url("dist/a.zip").c_str(), 0), 1);
  EXPECT_EQ(ReadLocal(dir_, "a.zip"), site_->files["dist/a.zip"].substr(0, 100000));
}

TEST_F(NginxNet, AnExistingTargetIsReplacedWhenTheTemporaryFileIsFinished) {
  ASSERT_TRUE(kivro_test::WritePatternFile(dir_.PosixPath("c.zip"), 10, 77));
  ASSERT_EQ(ConnectHttp(), 0);
  ASSERT_EQ(net_.DownloadHttp(dir_.WinPath("c.zip").c_str(), Url("dist/c.zip").c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "c.zip"), site_->files["dist/c.zip"]);
}

TEST_F(NginxNet, KoreanNamesTravelAsUtf8) {
  ASSERT_EQ(ConnectHttp(), 0);
  // The canonical URL the manager hands over: percent-escaped UTF-8.
  std::string url = Url("dist/%ED%95%9C%EA%B8%80.zip");
  ASSERT_EQ(net_.DownloadHttp(dir_.WinPath("k.zip").c_str(), url.c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "k.zip"), site_->files["dist/\xED\x95\x9C\xEA\xB8\x80.zip"]);
}

TEST_F(NginxNet, MissingFileIs33Or41AndLeavesNoFile) {
  ASSERT_EQ(net_.OpenUrlSession("LAUNCHER"), 0);
  EXPECT_EQ(net_.DownloadUrl(dir_.WinPath("x.zip").c_str(), Url("dist/none.zip").c_str(), 0), 33);
  ASSERT_EQ(ConnectHttp(), 0);
  EXPECT_EQ(net_.DownloadHttp(dir_.WinPath("x.zip").c_str(), Url("dist/none.zip").c_str(), 0), 41);
  EXPECT_FALSE(kivro_test::PosixFileExists(dir_.PosixPath("x.zip")));
}

class FtpNet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!kivro_test::FtpServer::Available()) return;
    site_ = new Site;
    site_->root = std::make_unique<TempDir>("ftproot");
    site_->Add("dist/a.zip", kFileSize, 11);
    site_->Add("dist/b.zip", 5000, 12);
    site_->Add("dist/\xED\x95\x9C.zip", 777, 13);
    ftp_ = new kivro_test::FtpServer;
    std::string why;
    started_ = ftp_->Start(site_->root->Posix(), "kivro", "secret", &why);
    why_ = why;
  }
  static void TearDownTestSuite() {
    delete ftp_;
    ftp_ = nullptr;
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    if (!kivro_test::FtpServer::Available()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    ASSERT_TRUE(started_) << why_;
    Wire(&net_, 5000);
  }
  int32_t Connect(bool resume) {
    return resume ? net_.ConnectFtpResume("LAUNCHER", "127.0.0.1", "kivro", "secret", ftp_->Port())
                  : net_.ConnectFtp("LAUNCHER", "127.0.0.1", "kivro", "secret", ftp_->Port());
  }
  // The host in the URL is ignored: the connection names the server.
  std::string Url(const std::string& name) { return "ftp://elsewhere.invalid/" + name; }

  static Site* site_;
  static kivro_test::FtpServer* ftp_;
  static bool started_;
  static std::string why_;
  TempDir dir_;
  CNet net_;
};
Site* FtpNet::site_ = nullptr;
kivro_test::FtpServer* FtpNet::ftp_ = nullptr;
bool FtpNet::started_ = false;
std::string FtpNet::why_;

TEST_F(FtpNet, PlainFtpFetchesTheWholeFile) {
  ASSERT_EQ(Connect(false), 0);
  EXPECT_EQ(net_.State(), 2);
  ASSERT_EQ(net_.DownloadFtp(dir_.WinPath("d/a.zip").c_str(), Url("dist/a.zip").c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "d/a.zip"), site_->files["dist/a.zip"]);
  EXPECT_EQ(Rec().progress.back(), std::make_pair(kFileSize, kFileSize));
  // The connection serves the next file too.
  ASSERT_EQ(net_.DownloadFtp(dir_.WinPath("d/b.zip").c_str(), Url("dist/b.zip").c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "d/b.zip"), site_->files["dist/b.zip"]);
  net_.CloseFtp();
  EXPECT_EQ(net_.State(), 0);
}

TEST_F(FtpNet, MissingFileIs33) {
  ASSERT_EQ(Connect(false), 0);
  EXPECT_EQ(net_.DownloadFtp(dir_.WinPath("x.zip").c_str(), Url("dist/none.zip").c_str(), 0), 33);
}

TEST_F(FtpNet, WrongPasswordIs36WithTheServerText) {
  EXPECT_EQ(net_.ConnectFtp("LAUNCHER", "127.0.0.1", "kivro", "wrong", ftp_->Port()), 36);
  EXPECT_EQ(net_.State(), 0);
  EXPECT_EQ(LastErrorText().rfind("ERROR CODE : [12015], ERROR MSG : [530 ", 0), 0u) << LastErrorText();
}

TEST_F(FtpNet, ResumableFtpFetchesAndResumesWithRest) {
  const std::string& content = site_->files["dist/a.zip"];
  ASSERT_EQ(Connect(true), 0);
  ASSERT_EQ(net_.DownloadFtpResume(dir_.WinPath("a.zip").c_str(), Url("dist/a.zip").c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "a.zip"), content);
  EXPECT_FALSE(kivro_test::PosixFileExists(dir_.PosixPath("a.zip.dwn")));

  // Cancel after the first chunk, then resume with REST on a new connection.
  Rec() = Recorder();
  Rec().cancel_after = 0;
  EXPECT_EQ(net_.DownloadFtpResume(dir_.WinPath("r.zip").c_str(), Url("dist/a.zip").c_str(), 0), 1);
  EXPECT_EQ(ReadLocal(dir_, "r.zip.dwn"), content.substr(0, 100000));
  net_.CloseFtpResume();
  Rec() = Recorder();
  ASSERT_EQ(Connect(true), 0);
  ASSERT_EQ(net_.DownloadFtpResume(dir_.WinPath("r.zip").c_str(), Url("dist/a.zip").c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "r.zip"), content);
  ASSERT_FALSE(Rec().progress.empty());
  EXPECT_EQ(Rec().progress.front(), std::make_pair(kFileSize, 100000u));
}

TEST_F(FtpNet, ResumeContinuesOnTheSameConnectionAfterACancel) {
  const std::string& content = site_->files["dist/a.zip"];
  ASSERT_EQ(Connect(true), 0);
  Rec().cancel_after = 1;
  EXPECT_EQ(net_.DownloadFtpResume(dir_.WinPath("s.zip").c_str(), Url("dist/a.zip").c_str(), 0), 1);
  EXPECT_EQ(ReadLocal(dir_, "s.zip.dwn"), content.substr(0, 200000));
  Rec().cancel_after = -1;
  ASSERT_EQ(net_.DownloadFtpResume(dir_.WinPath("s.zip").c_str(), Url("dist/a.zip").c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "s.zip"), content);
}

TEST_F(FtpNet, KoreanNamesTravelAsUtf8) {
  ASSERT_EQ(Connect(true), 0);
  ASSERT_EQ(net_.DownloadFtpResume(dir_.WinPath("k.zip").c_str(), Url("dist/%ED%95%9C.zip").c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "k.zip"), site_->files["dist/\xED\x95\x9C.zip"]);
}

TEST_F(FtpNet, WholeUrlMethodFetchesFtpUrls) {
  ASSERT_EQ(net_.OpenUrlSession("LAUNCHER"), 0);
  std::string url = "ftp://kivro:secret@127.0.0.1:" + std::to_string(ftp_->Port()) + "/dist/b.zip";
  ASSERT_EQ(net_.DownloadUrl(dir_.WinPath("b.zip").c_str(), url.c_str(), 0), 0);
  EXPECT_EQ(ReadLocal(dir_, "b.zip"), site_->files["dist/b.zip"]);
}

TEST(FtpNetIpv6, ResumableFtpWorksOverIpv6WithEpsv) {
  if (!kivro_test::FtpServer::Available()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  platform::TcpListener probe;
  if (!probe.Listen("::1", 0)) GTEST_SKIP() << "no IPv6 loopback on this machine";
  probe.Close();
  TempDir root("ftp6"), dir("ftp6dst");
  std::string content = kivro_test::PatternBytes(150000, 41);
  ASSERT_TRUE(kivro_test::WritePosixFile(root.PosixPath("f.zip"), content));
  kivro_test::FtpServer ftp;
  std::string why;
  ASSERT_TRUE(ftp.Start(root.Posix(), "six", "pw", &why, "::1")) << why;
  CNet net;
  Wire(&net, 5000);
  ASSERT_EQ(net.ConnectFtpResume("LAUNCHER", "::1", "six", "pw", ftp.Port()), 0);
  Rec().cancel_after = 0;
  EXPECT_EQ(net.DownloadFtpResume(dir.WinPath("f.zip").c_str(), "ftp://[::1]/f.zip", 0), 1);
  Rec().cancel_after = -1;
  ASSERT_EQ(net.DownloadFtpResume(dir.WinPath("f.zip").c_str(), "ftp://[::1]/f.zip", 0), 0);
  EXPECT_EQ(ReadLocal(dir, "f.zip"), content);
}

}  // namespace

}  // namespace kivro
