// Install and update runs through the real chain with the Corvane stand-in as npx: the answers
// file's life, the command lines, and what quitting mid-run or being killed leaves behind.
#include "flow/RootView.h"
#include "runner/AnswersFile.h"
#include "runner/PtyRun.h"
#include "runner/Setup.h"
#include "runner/TemporaryFolder.h"
#include "runner/UserShell.h"
#include "support/ScopedEnv.h"
#include "support/TestHome.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#endif

using namespace corvane;
using namespace Qt::StringLiterals;

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void answersFileLivesOnlyWhileTheInstallerRuns_data();
    void answersFileLivesOnlyWhileTheInstallerRuns();
    void answersFileIsNeverOpenToOthers();
    void anotherAccountNeverReadsTheAnswers();
    void plantedPathsAreNeverWrittenThrough_data();
    void plantedPathsAreNeverWrittenThrough();
    void unwritableFolderAndStaleFiles();
    void temporaryFolderFallsBack_data();
    void temporaryFolderFallsBack();
    void keysNeverShow_data();
    void keysNeverShow();
    void quittingMidRunLeavesNothing_data();
    void quittingMidRunLeavesNothing();
    void stoppingEndsTheWholeSession();
    void stoppingRemovesTheFileFirst();

private:
    QStringList answersFiles() const { return QDir(m_folder).entryList({u"corv_install_*"_s}); }
    QString recorded(const QString& name) const;
    RunnerConfig config() const { return {RunnerConfig::system().wrapperPath, m_folder}; }
    QProcess* startHangingRun(qint64* pid, qint64* childPid);

    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_folder;
    QList<QProcess*> m_holders;
    InstallAnswers m_answers{
        {u"claude-code"_s, u"codex"_s}, {u"anthropic-api"_s}, {u"openrouter"_s},
        u" sk-ant \"q\" \\ ключ "_s,    std::nullopt,         u"sk-or-1"_s};
};

void TestInstall::initTestCase()
{
    m_home = std::make_unique<test::TestHome>();
    m_home->installStandIn();
    qputenv("SHELL", QFile::encodeName(QStandardPaths::findExecutable(u"bash"_s)));
    qputenv("STANDIN_QUIET", "1");
}

void TestInstall::init()
{
    m_home->remove(u"standin-record"_s);
    m_temp = std::make_unique<QTemporaryDir>();
    // Quotes, spaces and shell syntax in the temporary folder reach the installer intact.
    m_folder = m_temp->filePath(u"it's \"tmp\" $HOME `id`"_s);
    QDir().mkpath(m_folder);
    qunsetenv("STANDIN_EXIT");
    qunsetenv("STANDIN_HANG");
    qunsetenv("STANDIN_STUBBORN");
    qunsetenv("STANDIN_LAST_LINE");
    qputenv("STANDIN_QUIET", "1");
}

void TestInstall::cleanup()
{
    // A test that fails mid-run leaves no process behind.
    for (QProcess* holder : std::exchange(m_holders, {})) {
        holder->kill();
        holder->waitForFinished(5000);
        delete holder;
    }
    m_home->killRecorded();
}

QString TestInstall::recorded(const QString& name) const
{
    return QString::fromUtf8(m_home->read(u"standin-record/"_s + name));
}

void TestInstall::answersFileLivesOnlyWhileTheInstallerRuns_data()
{
    QTest::addColumn<QByteArray>("exitStatus");
    QTest::addColumn<bool>("wrapperMissing");
    QTest::newRow("success") << "0"_ba << false;
    QTest::newRow("installer fails") << "1"_ba << false;
    QTest::newRow("wrapper missing") << "0"_ba << true;
}

void TestInstall::answersFileLivesOnlyWhileTheInstallerRuns()
{
    QFETCH(QByteArray, exitStatus);
    QFETCH(bool, wrapperMissing);
    qputenv("STANDIN_EXIT", exitStatus);
    RunnerConfig runner = config();
    if (wrapperMissing)
        runner.wrapperPath = m_temp->filePath(u"missing"_s);
    Setup setup(runner);
    const QFuture<RunResult> future = setup.runInstall(m_answers);
    QCOMPARE(answersFiles().size(), wrapperMissing ? 0 : 1);
    const std::optional<RunResult> result = test::waitForResult(future);
    QVERIFY(result);
    QCOMPARE(!*result, exitStatus == "0" && !wrapperMissing);
    QVERIFY(answersFiles().isEmpty()); // gone before the result arrived
    if (wrapperMissing)
        return;

    // What the installer found: a private file of its own name, holding the answers.
    const QString path = recorded(u"config-path"_s);
    QCOMPARE(QFileInfo(path).path(), m_folder);
    QVERIFY(QRegularExpression(u"^corv_install_[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.json$"_s)
                .match(QFileInfo(path).fileName())
                .hasMatch());
    QCOMPARE(recorded(u"config-mode"_s).trimmed(), u"600"_s);
    QCOMPARE(m_home->read(u"standin-record/config-content"_s), m_answers.toJson());
    QCOMPARE(
        recorded(u"args"_s).split(QChar(0)),
        (QStringList{
            u"--yes"_s, u"corvane@latest"_s, u"install"_s, u"--config"_s, path, u"--yes"_s, {}}));

    // The next run uses a name of its own; an update uses no file at all.
    QVERIFY(test::waitForResult(setup.runInstall(m_answers)));
    QVERIFY(recorded(u"config-path"_s) != path);
    QVERIFY(test::waitForResult(setup.runUpdate()));
    QCOMPARE(recorded(u"args"_s).split(QChar(0)),
             (QStringList{u"--yes"_s, u"corvane@latest"_s, u"update"_s, u"--all"_s, {}}));
}

void TestInstall::unwritableFolderAndStaleFiles()
{
    // A file that cannot be created is a system error; nothing starts.
    Setup nowhere({RunnerConfig::system().wrapperPath, m_temp->filePath(u"missing"_s)});
    const std::optional<RunResult> result = test::waitForResult(nowhere.runInstall(m_answers));
    QVERIFY(result && *result && std::holds_alternative<SystemError>(**result));
    QVERIFY(m_home->read(u"standin-record/args"_s).isEmpty());

    const QDir dir(m_folder);
    for (const QString& name :
         {u"corv_install_A.json"_s, u"corv_install_LOCKED.json"_s, u"x.json"_s}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(dir.filePath(u"x.json"_s), dir.filePath(u"corv_install_LINK.json"_s)));
    QVERIFY(dir.mkdir(u"corv_install_DIR.json"_s));
    // A live run of another copy holds its file locked.
    const int held =
        ::open(QFile::encodeName(dir.filePath(u"corv_install_LOCKED.json"_s)), O_RDONLY);
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);

    QCOMPARE(AnswersFile::removeStale(m_folder), 1);
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{u"corv_install_DIR.json"_s, u"corv_install_LINK.json"_s,
                          u"corv_install_LOCKED.json"_s, u"x.json"_s}));
    ::close(held);
    // Only the explicit call at start removes anything, never merely making a Setup.
    Setup next(config());
    QVERIFY(dir.exists(u"corv_install_LOCKED.json"_s));
    next.removeStaleAnswersFiles();
    QVERIFY(!dir.exists(u"corv_install_LOCKED.json"_s));

    // A relative folder is refused: the secret would land in the working folder.
    const QString workingFolder = QDir::currentPath();
    QDir::setCurrent(m_folder);
    QString error;
    QVERIFY(!AnswersFile::create(u"."_s, "{}", &error) && !error.isEmpty());
    QFile own(u"corv_install_OWN.json"_s);
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.close();
    QCOMPARE(AnswersFile::removeStale(u"."_s), 0);
    QDir::setCurrent(workingFolder);
    QVERIFY(dir.exists(u"corv_install_OWN.json"_s));
}

void TestInstall::answersFileIsNeverOpenToOthers()
{
#ifndef Q_OS_LINUX
    QSKIP("needs inotify");
#else
    // Created 0600 from the first moment: the file never changes permissions after creation,
    // which write-then-chmod would, and was never readable by others, even with umask 022.
    const mode_t savedMask = ::umask(022);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const auto restore = qScopeGuard([&] {
        ::close(watch);
        ::umask(savedMask);
    });
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(m_folder).constData(),
                                IN_CREATE | IN_ATTRIB | IN_DELETE) >= 0);
    QStringList events; // "create", "attrib" or "delete", with the file's mode at create
    const auto drain = [&] {
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = ::read(watch, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                const QString name = QFile::decodeName(event->len ? event->name : "");
                struct stat info {};
                if (!(event->mask & IN_CREATE))
                    events.append((event->mask & IN_ATTRIB) ? u"attrib"_s : u"delete"_s);
                else if (::stat(QFile::encodeName(QDir(m_folder).filePath(name)).constData(),
                                &info) == 0)
                    events.append(u"create %1"_s.arg(info.st_mode & 0777, 0, 8));
                at += sizeof(inotify_event) + event->len;
            }
        }
    };
    Setup setup(config());
    const QFuture<RunResult> future = setup.runInstall(m_answers);
    drain(); // the file is written; the installer has not started yet
    const QStringList atStart = events;
    QVERIFY(test::waitForResult(future));
    drain();
    QCOMPARE(atStart, QStringList{u"create 600"_s});
    QCOMPARE(events, (QStringList{u"create 600"_s, u"delete"_s}));
#endif
}

void TestInstall::anotherAccountNeverReadsTheAnswers()
{
#ifndef Q_OS_LINUX
    QSKIP("needs inotify");
#else
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        QSKIP("acting as another account needs root and a 'nobody' account");
    // A folder shared as /tmp is: world-writable and sticky, and reachable by every account.
    QByteArray shared = "/tmp/corvane-shared.XXXXXX";
    QVERIFY(::mkdtemp(shared.data()));
    const auto removeShared =
        qScopeGuard([&] { QDir(QFile::decodeName(shared)).removeRecursively(); });
    QVERIFY(::chmod(shared.constData(), 01777) == 0);

    // The snoop, as nobody, tries to open every file the moment it appears and reports one byte
    // per attempt: 'r' read, 'd' denied, 'g' already gone.
    int report[2];
    QVERIFY(::pipe2(report, O_CLOEXEC) == 0);
    const pid_t snoop = ::fork();
    QVERIFY(snoop >= 0); // -1 would be kill(-1, …) below: every process
    if (snoop == 0) {
        ::close(report[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0)
            ::_exit(2);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        if (watch < 0 || ::inotify_add_watch(watch, shared.constData(), IN_CREATE) < 0)
            ::_exit(3);
        (void)!::write(report[1], "R", 1);
        alignas(inotify_event) char buffer[4096];
        char path[4096];
        const size_t folderLength = std::strlen(shared.constData());
        std::memcpy(path, shared.constData(), folderLength);
        path[folderLength] = '/';
        for (;;) {
            const ssize_t got = ::read(watch, buffer, sizeof buffer);
            if (got <= 0)
                ::_exit(4);
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                std::strncpy(path + folderLength + 1, event->name, sizeof path - folderLength - 2);
                const int fd = ::open(path, O_RDONLY | O_NOFOLLOW);
                char byte = 0;
                const char verdict = fd >= 0 ? (::read(fd, &byte, 1) >= 0 ? 'r' : 'd')
                                             : (errno == ENOENT ? 'g' : 'd');
                if (fd >= 0)
                    ::close(fd);
                (void)!::write(report[1], &verdict, 1);
                at += sizeof(inotify_event) + event->len;
            }
        }
    }
    ::close(report[1]);
    const auto endSnoop = qScopeGuard([&] {
        test::signalProcess(snoop, SIGKILL);
        ::waitpid(snoop, nullptr, 0);
        ::close(report[0]);
    });
    const auto verdict = [&] {
        char byte = '?';
        return ::read(report[0], &byte, 1) == 1 ? byte : '?';
    };
    QCOMPARE(verdict(), 'R');

    // The snoop can read: a file made the ordinary way is read at once.
    const mode_t savedMask = ::umask(022);
    QFile ordinary(QFile::decodeName(shared) + u"/ordinary.json"_s);
    const bool opened = ordinary.open(QIODevice::WriteOnly);
    ::umask(savedMask);
    QVERIFY(opened);
    QCOMPARE(verdict(), 'r');

    // Each answers file stays until the snoop has tried it: a thousand files, none read.
    QString error;
    QMap<char, int> verdicts;
    for (int i = 0; i < 1000; ++i) {
        const auto file =
            AnswersFile::create(QFile::decodeName(shared), m_answers.toJson(), &error);
        QVERIFY2(file, qPrintable(error));
        ++verdicts[verdict()];
    }
    QCOMPARE(verdicts, (QMap<char, int>{{'d', 1000}}));

    // Whole runs through the installer: one attempt per run, each denied.
    Setup setup({RunnerConfig::system().wrapperPath, QFile::decodeName(shared)});
    for (int i = 0; i < 20; ++i)
        QVERIFY(test::waitForResult(setup.runInstall(m_answers)));
    verdicts.clear();
    for (int i = 0; i < 20; ++i)
        ++verdicts[verdict()];
    QCOMPARE(verdicts, (QMap<char, int>{{'d', 20}}));
#endif
}

void TestInstall::plantedPathsAreNeverWrittenThrough_data()
{
    QTest::addColumn<QString>("planted");
    for (const char* kind : {"file", "link to a file", "dangling link", "directory", "fifo"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestInstall::plantedPathsAreNeverWrittenThrough()
{
    QFETCH(QString, planted);
    const QDir dir(m_folder);
    const QString path = dir.filePath(u"corv_install_PLANTED.json"_s);
    const QString victim = dir.filePath(u"victim"_s);
    const QString absent = dir.filePath(u"absent"_s);
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("victim's own") == 12);
    file.close();
    if (planted == u"file")
        QVERIFY(QFile::copy(victim, path));
    else if (planted == u"link to a file")
        QVERIFY(QFile::link(victim, path));
    else if (planted == u"dangling link")
        QVERIFY(QFile::link(absent, path));
    else if (planted == u"directory")
        QVERIFY(dir.mkdir(u"corv_install_PLANTED.json"_s));
    else
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0666) == 0);
    const QFileInfo before(path);

    QString error;
    QVERIFY(!AnswersFile::createAt(path, m_answers.toJson(), &error));
    QVERIFY(!error.isEmpty());
    // Nothing written anywhere, and the planted thing left where it was.
    file.open(QIODevice::ReadOnly);
    QCOMPARE(file.readAll(), "victim's own"_ba);
    QVERIFY(!QFileInfo::exists(absent));
    const QFileInfo after(path);
    QVERIFY(after.exists() || after.isSymLink());
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
}

void TestInstall::temporaryFolderFallsBack_data()
{
    QTest::addColumn<QString>("runtime");  // what XDG_RUNTIME_DIR names
    QTest::addColumn<QString>("tmpdir");   // relative to the test's folder unless absolute
    QTest::addColumn<QString>("expected"); // relative to the test's folder unless absolute
#ifdef Q_OS_MACOS
    const QString private_ = u"tmp"_s; // TMPDIR is already the user's own there
#else
    const QString private_ = u"runtime"_s;
#endif
    QTest::newRow("runtime folder: ours, 0700") << u"ours 0700"_s << u"tmp"_s << private_;
    QTest::newRow("runtime folder: missing") << u"missing"_s << u"tmp"_s << u"tmp"_s;
    QTest::newRow("runtime folder: relative") << u"relative"_s << u"tmp"_s << u"tmp"_s;
    QTest::newRow("runtime folder: ours, 0755") << u"ours 0755"_s << u"tmp"_s << u"tmp"_s;
    QTest::newRow("runtime folder: another account's, 0700")
        << u"another's 0700"_s << u"tmp"_s << u"tmp"_s;
    QTest::newRow("runtime folder: a link to ours") << u"link"_s << u"tmp"_s << u"tmp"_s;
    QTest::newRow("runtime folder: a link, a trailing slash") << u"link/"_s << u"tmp"_s << u"tmp"_s;
    QTest::newRow("runtime folder: unset") << QString() << u"tmp"_s << u"tmp"_s;
    QTest::newRow("TMPDIR missing") << QString() << u"missing"_s << u"/tmp"_s;
    QTest::newRow("TMPDIR relative") << QString() << u"relative"_s << u"/tmp"_s;
    QTest::newRow("TMPDIR a file") << QString() << u"file"_s << u"/tmp"_s;
    QTest::newRow("TMPDIR not writable") << QString() << u"/proc/self"_s << u"/tmp"_s;
}

void TestInstall::temporaryFolderFallsBack()
{
    QFETCH(QString, runtime);
    QFETCH(QString, tmpdir);
    QFETCH(QString, expected);
    const QDir base(m_temp->path());
    for (const QString& folder : {u"tmp"_s, u"relative"_s, u"runtime"_s})
        base.mkdir(folder);
    QFile(base.filePath(u"file"_s)).open(QIODevice::WriteOnly);
    const QByteArray runtimePath = QFile::encodeName(base.filePath(u"runtime"_s));
    const mode_t mode = runtime.endsWith(u"0755") ? 0755 : 0700;
    QVERIFY(::chmod(runtimePath.constData(), mode) == 0);
    if (runtime.startsWith(u"another's")) {
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            QSKIP("giving a folder to another account needs root and a 'nobody' account");
        QVERIFY(::chown(runtimePath.constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    }
    QVERIFY(QFile::link(base.filePath(u"runtime"_s), base.filePath(u"link"_s)));
    const QString workingFolder = QDir::currentPath();
    const auto restore = qScopeGuard([&] { QDir::setCurrent(workingFolder); });
    QDir::setCurrent(base.path()); // where a relative folder would resolve
    test::ScopedEnv env("TMPDIR", QFile::encodeName(tmpdir == u"relative" || tmpdir.startsWith(u'/')
                                                        ? tmpdir
                                                        : base.filePath(tmpdir)));
    if (runtime.isNull())
        env.set("XDG_RUNTIME_DIR", QByteArray());
    else if (runtime == u"relative")
        env.set("XDG_RUNTIME_DIR", "runtime");
    else
        env.set("XDG_RUNTIME_DIR",
                QFile::encodeName(base.filePath(runtime.startsWith(u"link") || runtime == u"missing"
                                                    ? runtime
                                                    : u"runtime"_s)));
    QCOMPARE(temporaryFolder(), expected.startsWith(u'/') ? expected : base.filePath(expected));
}

void TestInstall::keysNeverShow_data()
{
    QTest::addColumn<QStringList>("keys");  // Anthropic, OpenAI, OpenRouter; empty: none
    QTest::addColumn<QByteArray>("output"); // the installer's last line, or all a run printed
    QTest::addColumn<bool>("whole");        // output is all a run printed, past the kept end
    QTest::addColumn<QString>("text");      // the failure text; its details end with it
    const QString dots = u"\u2022\u2022\u2022\u2022"_s;
    QTest::newRow("a key echoed")
        << QStringList{u"sk-ant-api03-abcdefgh1234"_s, {}, {}}
        << "error: 401 Unauthorized: invalid x-api-key \"sk-ant-api03-abcdefgh1234\""_ba << false
        << u"error: 401 Unauthorized: invalid x-api-key \""_s + dots + u"1234\""_s;
    QTest::newRow("8 characters and 7")
        << QStringList{{}, u"1234567"_s, u"abcdefgh"_s} << "keys 1234567 and abcdefgh"_ba << false
        << u"keys %1 and %1efgh"_s.arg(dots);
    QTest::newRow("a key inside another")
        << QStringList{u"sk-or-v1-0123456789"_s, {}, u"0123456789"_s}
        << "got sk-or-v1-0123456789, then 0123456789"_ba << false
        << u"got %1, then %1"_s.arg(dots + u"6789"_s);
    QTest::newRow("colours inside the key")
        << QStringList{{}, u"sk-proj-colour9876"_s, {}}
        << "\033[31mkey sk-proj-\033[1mcolour\033[22m9876\033[0m refused"_ba << false
        << u"key %1 refused"_s.arg(dots + u"9876"_s);
    QTest::newRow("spaces around the key, echoed trimmed")
        << QStringList{u" sk-ant-spaced5555 "_s, {}, {}} << "bad key: sk-ant-spaced5555"_ba << false
        << u"bad key: "_s + dots + u"5555"_s;
    // Kept from inside the key, on a line that never ends: no part of it is left.
    const QByteArray key = "sk-ant-cutinside-0123456789";
    QTest::newRow("the kept end starts inside a key")
        << QStringList{QString::fromLatin1(key), {}, {}}
        << key + QByteArray(OutputCollector::bound - 10, 'a') << true
        << QString(OutputCollector::bound - 10 - (key.size() - 1 - 10), u'a');
}

void TestInstall::keysNeverShow()
{
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, output);
    QFETCH(bool, whole);
    QFETCH(QString, text);
    InstallAnswers answers = m_answers;
    const auto key = [&](int i) {
        return keys.at(i).isEmpty() ? std::nullopt : std::optional<QString>(keys.at(i));
    };
    answers.anthropicApiKey = key(0);
    answers.openaiApiKey = key(1);
    answers.openrouterApiKey = key(2);
    RunResult result;
    if (whole) {
        OutputCollector collector{SecretMask(answers.keys())};
        collector.append(output);
        result = SetupError::exitedWithStatus(1, collector.text());
    } else {
        qunsetenv("STANDIN_QUIET");
        qputenv("STANDIN_EXIT", "1");
        qputenv("STANDIN_LAST_LINE", output);
        Setup setup(config());
        const std::optional<RunResult> run = test::waitForResult(setup.runInstall(answers));
        QVERIFY(run && *run);
        result = *run;
    }
    const QString shown = RootView::describe(*result, u"fallback"_s);
    const QString details = RootView::details(*result);
    QCOMPARE(shown, text);
    QVERIFY(details.endsWith(u'\n' + text) || (whole && details == text));
    for (const QString& secret : answers.keys()) {
        // Not even the part before the four characters a mask keeps.
        const QString hidden = secret.trimmed().chopped(4);
        QVERIFY(!details.contains(hidden));
    }
}

QProcess* TestInstall::startHangingRun(qint64* pid, qint64* childPid)
{
    qputenv("STANDIN_HANG", "1");
    auto* holder = new QProcess;
    m_holders.append(holder);
    holder->start(QCoreApplication::applicationDirPath() + u"/runholder"_s, {m_folder});
    if (!QTest::qWaitFor([&] { return !recorded(u"child-pid"_s).isEmpty(); }, 30000)) {
        QTest::qFail("the stand-in did not start", __FILE__, __LINE__); // cleanup() ends it
        return nullptr;
    }
    *pid = recorded(u"pid"_s).toLongLong();
    *childPid = recorded(u"child-pid"_s).toLongLong();
    return holder;
}

void TestInstall::quittingMidRunLeavesNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

void TestInstall::quittingMidRunLeavesNothing()
{
    QFETCH(int, signal);
    qint64 pid = 0;
    qint64 childPid = 0;
    QProcess* holder = startHangingRun(&pid, &childPid);
    QVERIFY(holder && !test::processGone(pid));
    QCOMPARE(answersFiles().size(), 1);
    // Another copy starting now must not take the live run's file away.
    Setup(config()).removeStaleAnswersFiles();
    QCOMPARE(answersFiles().size(), 1);

    QVERIFY(test::signalProcess(holder->processId(), signal));
    QVERIFY(holder->waitForFinished(15000));
    if (signal == SIGKILL) {
        // Killed outright, the app could not clean up: the wrapper dies with it and takes the
        // installer's terminal, and so the installer, along; the next start removes the file.
        QTRY_VERIFY(test::processGone(pid));
        QTRY_VERIFY(test::processGone(childPid));
        QCOMPARE(answersFiles().size(), 1);
        Setup(config()).removeStaleAnswersFiles();
        QVERIFY(answersFiles().isEmpty());
        return;
    }
    QCOMPARE(holder->exitStatus(), QProcess::NormalExit);
    QCOMPARE(holder->exitCode(), 0);
    QVERIFY(answersFiles().isEmpty());
    QTRY_VERIFY(test::processGone(pid));
    QTRY_VERIFY(test::processGone(childPid));
}

void TestInstall::stoppingEndsTheWholeSession()
{
    // The installer's child ignores SIGHUP, SIGTERM and SIGINT, and the wrapper's session does
    // not hold it: only ending the installer's own session reaches it.
    qputenv("STANDIN_HANG", "1");
    qputenv("STANDIN_STUBBORN", "1");
    QString error;
    std::unique_ptr<StatusChannel> channel = StatusChannel::open(&error);
    QVERIFY(channel);
    const WrapperCommand command =
        wrapperCommand(userShell(), u"'npx' '--yes' 'corvane@latest' 'update'"_s,
                       channel->childDescriptor(), QProcessEnvironment::systemEnvironment());
    PtyRun run(RunnerConfig::system().wrapperPath, command, std::move(channel), nullptr);
    QSignalSpy ended(&run, &PtyRun::ended);
    const QFuture<RunResult> future = run.start();
    QTRY_VERIFY(!recorded(u"stubborn-pid"_s).isEmpty() && !recorded(u"child-pid"_s).isEmpty());
    const qint64 stubborn = recorded(u"stubborn-pid"_s).toLongLong();
    run.stop(std::chrono::milliseconds(500));
    // Cancelled by stop() itself, not later by the run's destruction.
    QVERIFY(future.isCanceled() && future.isFinished());
    QTRY_VERIFY(test::processGone(stubborn));
    QTRY_VERIFY(test::processGone(recorded(u"pid"_s).toLongLong()));
    QCoreApplication::processEvents(); // whatever the run's end posted has been delivered
    QCOMPARE(ended.size(), 0);
}

void TestInstall::stoppingRemovesTheFileFirst()
{
    // A wrapper that records, when it is asked to stop, whether the answers file still exists.
    m_home->writeFile(u"trapping-wrapper"_s, R"sh(#!/bin/sh
trap 'if [ -e "$(cat "$HOME/standin-record/config-path")" ]; then echo present; else echo absent;
fi > "$HOME/wrapper-saw"; exit 143' TERM HUP
while [ "$1" != -c ]; do shift; done # script's command follows -c, in either argument layout
sh -c "$2" </dev/null &
wait
)sh",
                      true);
    qputenv("STANDIN_HANG", "1");
    auto setup =
        std::make_unique<Setup>(RunnerConfig{m_home->filePath(u"trapping-wrapper"_s), m_folder});
    setup->runInstall(m_answers);
    QTRY_VERIFY(!recorded(u"child-pid"_s).isEmpty());
    setup.reset();
    QCOMPARE(m_home->read(u"wrapper-saw"_s), "absent\n"_ba);
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
