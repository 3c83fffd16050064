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
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    void cleanup() { m_home->killRecorded(); }
    void answersFileLivesOnlyWhileTheInstallerRuns_data();
    void answersFileLivesOnlyWhileTheInstallerRuns();
    void answersFileIsNeverOpenToOthers();
    void plantedPathsAreLeftAlone_data();
    void plantedPathsAreLeftAlone();
    void temporaryFolderFallsBack_data();
    void temporaryFolderFallsBack();
    void keysNeverShow_data();
    void keysNeverShow();
    void endingARunMidwayLeavesNothing_data();
    void endingARunMidwayLeavesNothing();

private:
    QStringList answersFiles() const { return QDir(m_folder).entryList({u"corv_install_*"_s}); }
    QString recorded(const QString& name) const;
    RunnerConfig config() const { return {RunnerConfig::system().wrapperPath, m_folder}; }

    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_folder;
    InstallAnswers m_answers{
        {u"claude-code"_s, u"codex"_s}, {u"anthropic-api"_s}, {u"openrouter"_s},
        u" sk-ant \"q\" \\ ключ "_s,    std::nullopt,         u"sk-or-1"_s};
};

void TestInstall::initTestCase()
{
    m_home = std::make_unique<test::TestHome>();
    m_home->installStandIn();
    qputenv("SHELL", QFile::encodeName(QStandardPaths::findExecutable(u"bash"_s)));
}

void TestInstall::init()
{
    m_home->remove(u"standin-record"_s);
    m_temp = std::make_unique<QTemporaryDir>();
    // Quotes, spaces and shell syntax in the temporary folder reach the installer intact.
    m_folder = m_temp->filePath(u"it's \"tmp\" $HOME `id`"_s);
    QDir().mkpath(m_folder);
    for (const char* name :
         {"STANDIN_EXIT", "STANDIN_HANG", "STANDIN_STUBBORN", "STANDIN_LAST_LINE"})
        qunsetenv(name);
}

QString TestInstall::recorded(const QString& name) const
{
    return QString::fromUtf8(m_home->read(u"standin-record/"_s + name));
}

void TestInstall::answersFileLivesOnlyWhileTheInstallerRuns_data()
{
    QTest::addColumn<QByteArray>("exitStatus");
    QTest::addColumn<QString>("folder");  // where answers files go; the test's folder when null
    QTest::addColumn<QString>("wrapper"); // the system's when null
    QTest::newRow("success") << "0"_ba << QString() << QString();
    QTest::newRow("installer fails") << "1"_ba << QString() << QString();
    QTest::newRow("wrapper missing") << "0"_ba << QString() << u"missing"_s;
    // The secret would land in whatever folder the app is in: refused, and nothing starts.
    QTest::newRow("relative folder") << "0"_ba << u"."_s << QString();
}

void TestInstall::answersFileLivesOnlyWhileTheInstallerRuns()
{
    QFETCH(QByteArray, exitStatus);
    QFETCH(QString, folder);
    QFETCH(QString, wrapper);
    qputenv("STANDIN_EXIT", exitStatus);
    qputenv("STANDIN_LAST_LINE", "invalid key " + m_answers.anthropicApiKey->trimmed().toUtf8());
    RunnerConfig runner = config();
    if (!wrapper.isNull())
        runner.wrapperPath = m_temp->filePath(wrapper);
    if (!folder.isNull())
        runner.tempFolder = folder;
    const bool starts = folder.isNull() && wrapper.isNull();
    Setup setup(runner);
    const QFuture<RunResult> future = setup.runInstall(m_answers);
    QCOMPARE(answersFiles().size(), starts ? 1 : 0);
    const std::optional<RunResult> result = test::waitForResult(future);
    QVERIFY(result);
    QCOMPARE(!*result, exitStatus == "0" && starts);
    if (wrapper == u"missing")
        QCOMPARE(*result, RunResult(SetupError::scriptMissing()));
    else
        QCOMPARE(std::holds_alternative<SystemError>(result->value_or(SetupError::scriptMissing())),
                 !starts);
    QVERIFY(answersFiles().isEmpty()); // gone before the result arrived
    // A failure shows the installer's last line, with the answers' keys hidden.
    if (exitStatus != "0")
        QCOMPARE(RootView::describe(**result, {}), u"invalid key \u2022\u2022\u2022\u2022ключ"_s);
    QCOMPARE(recorded(u"args"_s).isEmpty(), !starts);
    if (!starts)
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

void TestInstall::answersFileIsNeverOpenToOthers()
{
#ifndef Q_OS_LINUX
    QSKIP("needs inotify");
#else
    // Created 0600 from the first moment, even with umask 022: the file never changes permissions
    // after creation, which write-then-chmod would.
    const mode_t savedMask = ::umask(022);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const auto restore = qScopeGuard([&] {
        ::close(watch);
        ::umask(savedMask);
    });
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(m_folder).constData(),
                                IN_CREATE | IN_ATTRIB | IN_DELETE) >= 0);
    Setup setup(config());
    QVERIFY(test::waitForResult(setup.runInstall(m_answers)));
    QList<uint32_t> events;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            events.append(event->mask);
            at += sizeof(inotify_event) + event->len;
        }
    }
    // The mode it was created with is the one the installer found (see the test above).
    QCOMPARE(events, (QList<uint32_t>{IN_CREATE, IN_DELETE}));
#endif
}

void TestInstall::plantedPathsAreLeftAlone_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("folder"); // cleaned up as stale: null for the test's folder
    QTest::addColumn<int>("stale");      // how many the clean-up takes: an unlocked regular file
    QTest::newRow("file") << u"file"_s << QString() << 1;
    QTest::newRow("file a live run holds locked") << u"locked"_s << QString() << 0;
    QTest::newRow("file, folder given relatively") << u"file"_s << u"."_s << 0;
    QTest::newRow("link to a file") << u"link"_s << QString() << 0;
    QTest::newRow("dangling link") << u"dangling"_s << QString() << 0;
    QTest::newRow("directory") << u"directory"_s << QString() << 0;
    QTest::newRow("fifo") << u"fifo"_s << QString() << 0;
}

void TestInstall::plantedPathsAreLeftAlone()
{
    QFETCH(QString, planted);
    QFETCH(QString, folder);
    QFETCH(int, stale);
    const QDir dir(m_folder);
    const QString path = dir.filePath(u"corv_install_PLANTED.json"_s);
    const QString victim = dir.filePath(u"victim.json"_s);
    const QString absent = dir.filePath(u"absent"_s);
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("victim's own") == 12);
    file.close();
    if (planted == u"file" || planted == u"locked")
        QVERIFY(QFile::copy(victim, path));
    else if (planted == u"link")
        QVERIFY(QFile::link(victim, path));
    else if (planted == u"dangling")
        QVERIFY(QFile::link(absent, path));
    else if (planted == u"directory")
        QVERIFY(dir.mkdir(u"corv_install_PLANTED.json"_s));
    else
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0666) == 0);
    QFile lock(path);
    if (planted == u"locked")
        QVERIFY(lock.open(QIODevice::ReadOnly) && ::flock(lock.handle(), LOCK_EX) == 0);
    const QFileInfo before(path);

    QString error;
    QVERIFY(!AnswersFile::createAt(path, m_answers.toJson(), &error));
    QVERIFY(!error.isEmpty());
    // Only the explicit clean-up at start removes stale files, never merely making a Setup.
    Setup setup(config());
    QVERIFY(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
    const QString workingFolder = QDir::currentPath();
    const auto restore = qScopeGuard([&] { QDir::setCurrent(workingFolder); });
    QDir::setCurrent(m_folder);
    QCOMPARE(AnswersFile::removeStale(folder.isNull() ? m_folder : folder), stale);

    // Nothing written anywhere, and anything but a stale file left where it was.
    file.open(QIODevice::ReadOnly);
    QCOMPARE(file.readAll(), "victim's own"_ba);
    QVERIFY(!QFileInfo::exists(absent));
    const QFileInfo after(path);
    QCOMPARE(after.exists() || after.isSymLink(), stale == 0);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
}

void TestInstall::temporaryFolderFallsBack_data()
{
    // "%1" stands for the test's folder, where runtime/ (the runtime folder of the given mode),
    // link (to it), tmp/, relative/ and a file are; a null XDG_RUNTIME_DIR is unset.
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("anotherAccount"); // owns runtime/
    QTest::addColumn<QString>("tmpdir");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const QString& runtime, const QString& tmpdir,
                        const QString& expected, int mode = 0700, bool another = false) {
        QTest::newRow(name) << runtime << mode << another << tmpdir << expected;
    };
#ifdef Q_OS_MACOS
    const QString private_ = u"%1/tmp"_s; // TMPDIR is already the user's own there
#else
    const QString private_ = u"%1/runtime"_s;
#endif
    const QString tmp = u"%1/tmp"_s;
    row("runtime folder: ours, 0700", u"%1/runtime"_s, tmp, private_);
    row("runtime folder: missing", u"%1/missing"_s, tmp, tmp);
    row("runtime folder: relative", u"runtime"_s, tmp, tmp);
    row("runtime folder: ours, 0755", u"%1/runtime"_s, tmp, tmp, 0755);
    row("runtime folder: another account's, 0700", u"%1/runtime"_s, tmp, tmp, 0700, true);
    // A link however written; with a trailing slash, lstat() follows it.
    row("runtime folder: a link, a trailing slash", u"%1/link/"_s, tmp, tmp);
    row("runtime folder: unset", QString(), tmp, tmp);
    row("TMPDIR missing", QString(), u"%1/missing"_s, u"/tmp"_s);
    row("TMPDIR relative", QString(), u"relative"_s, u"/tmp"_s);
    row("TMPDIR a file", QString(), u"%1/file"_s, u"/tmp"_s);
    row("TMPDIR not writable", QString(), u"/proc/self"_s, u"/tmp"_s);
}

void TestInstall::temporaryFolderFallsBack()
{
    QFETCH(QString, runtime);
    QFETCH(int, mode);
    QFETCH(bool, anotherAccount);
    QFETCH(QString, tmpdir);
    QFETCH(QString, expected);
    const QDir base(m_temp->path());
    for (const QString& folder : {u"tmp"_s, u"relative"_s, u"runtime"_s})
        QVERIFY(base.mkdir(folder));
    QVERIFY(QFile(base.filePath(u"file"_s)).open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(base.filePath(u"runtime"_s), base.filePath(u"link"_s)));
    const QByteArray runtimePath = QFile::encodeName(base.filePath(u"runtime"_s));
    QVERIFY(::chmod(runtimePath.constData(), mode) == 0);
    if (anotherAccount) {
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            QSKIP("giving a folder to another account needs root and a 'nobody' account");
        QVERIFY(::chown(runtimePath.constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    }
    const QString workingFolder = QDir::currentPath();
    const auto restore = qScopeGuard([&] { QDir::setCurrent(workingFolder); });
    QDir::setCurrent(base.path()); // where a relative folder would resolve
    const auto at = [&](const QString& path) {
        return QString(path).replace(u"%1"_s, base.path());
    };
    test::ScopedEnv env("TMPDIR", QFile::encodeName(at(tmpdir)));
    env.set("XDG_RUNTIME_DIR", runtime.isNull() ? QByteArray() : QFile::encodeName(at(runtime)));
    QCOMPARE(temporaryFolder(), at(expected));
}

void TestInstall::keysNeverShow_data()
{
    QTest::addColumn<QStringList>("keys");  // Anthropic, OpenAI, OpenRouter; empty: none
    QTest::addColumn<QByteArray>("output"); // all a failed run printed
    QTest::addColumn<QString>("text");      // the failure text, and all of its details
    const QString dots = u"\u2022\u2022\u2022\u2022"_s;
    QTest::newRow("a key echoed")
        << QStringList{u"sk-ant-api03-abcdefgh1234"_s, {}, {}}
        << "error: 401 Unauthorized: invalid x-api-key \"sk-ant-api03-abcdefgh1234\""_ba
        << u"error: 401 Unauthorized: invalid x-api-key \""_s + dots + u"1234\""_s;
    QTest::newRow("8 characters and 7")
        << QStringList{{}, u"1234567"_s, u"abcdefgh"_s} << "keys 1234567 and abcdefgh"_ba
        << u"keys %1 and %1efgh"_s.arg(dots);
    QTest::newRow("a key inside another")
        << QStringList{u"0123456789"_s, {}, u"sk-or-v1-0123456789"_s}
        << "got sk-or-v1-0123456789, then 0123456789"_ba
        << u"got %1, then %1"_s.arg(dots + u"6789"_s);
    QTest::newRow("colours inside the key")
        << QStringList{{}, u"sk-proj-colour9876"_s, {}}
        << "\033[31mkey sk-proj-\033[1mcolour\033[22m9876\033[0m refused"_ba
        << u"key %1 refused"_s.arg(dots + u"9876"_s);
    QTest::newRow("spaces around the key, echoed trimmed")
        << QStringList{u" sk-ant-spaced5555 "_s, {}, {}} << "bad key: sk-ant-spaced5555"_ba
        << u"bad key: "_s + dots + u"5555"_s;
    // Kept from inside the key, on a line that never ends: no part of it is left.
    const QByteArray key = "sk-ant-cutinside-0123456789";
    QTest::newRow("the kept end starts inside a key")
        << QStringList{QString::fromLatin1(key), {}, {}}
        << key + QByteArray(OutputCollector::bound - 10, 'a')
        << QString(OutputCollector::bound - 10 - (key.size() - 1 - 10), u'a');
}

void TestInstall::keysNeverShow()
{
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, output);
    QFETCH(QString, text);
    const auto key = [&](int i) {
        return keys.at(i).isEmpty() ? std::nullopt : std::optional<QString>(keys.at(i));
    };
    InstallAnswers answers = m_answers;
    answers.anthropicApiKey = key(0);
    answers.openaiApiKey = key(1);
    answers.openrouterApiKey = key(2);
    OutputCollector collector{SecretMask(answers.keys())};
    collector.append(output);
    const RunError error = SetupError::exitedWithStatus(1, collector.text());
    QCOMPARE(RootView::describe(error, u"fallback"_s), text);
    QCOMPARE(RootView::details(error), text);
}

void TestInstall::endingARunMidwayLeavesNothing_data()
{
    QTest::addColumn<int>("signal"); // sent to a copy of the app mid-run; 0: stop() in this one
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGKILL") << int(SIGKILL);
    QTest::newRow("stopped") << 0;
}

void TestInstall::endingARunMidwayLeavesNothing()
{
    QFETCH(int, signal);
    // The installer's child ignores SIGHUP, SIGTERM and SIGINT, and the wrapper's session does
    // not hold it: only ending the installer's own session reaches it. Nothing does once the app
    // is killed outright, so then there is no such child.
    qputenv("STANDIN_HANG", "1");
    if (signal != SIGKILL)
        qputenv("STANDIN_STUBBORN", "1");
    QProcess holder; // a copy of the app, killed with the test should it fail
    std::unique_ptr<PtyRun> run;
    QFuture<RunResult> future;
    if (signal) {
        holder.start(QCoreApplication::applicationDirPath() + u"/runholder"_s, {m_folder});
    } else {
        // An install run whose login shell records, as it is asked to stop, whether the answers
        // file is still there.
        QString error;
        std::unique_ptr<AnswersFile> file = AnswersFile::create(m_folder, "{}", &error);
        std::unique_ptr<StatusChannel> channel = StatusChannel::open(&error);
        QVERIFY2(file && channel, qPrintable(error));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ANSWERS_FILE"_s, file->path());
        const WrapperCommand command = wrapperCommand(
            userShell(),
            u"trap 'if [ -e \"$ANSWERS_FILE\" ]; then echo present; else echo absent; fi "
            "> \"$HOME/shell-saw\"; exit 143' TERM HUP; 'npx' '--yes' 'corvane@latest' 'install' "
            "& wait"_s,
            channel->childDescriptor(), environment);
        run = std::make_unique<PtyRun>(RunnerConfig::system().wrapperPath, command,
                                       std::move(channel), std::move(file));
        future = run->start();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!recorded(u"child-pid"_s).isEmpty() &&
                                 (signal == SIGKILL || !recorded(u"stubborn-pid"_s).isEmpty()),
                             30000);
    QCOMPARE(answersFiles().size(), 1);
    // Another copy starting now must not take the live run's file away.
    Setup(config()).removeStaleAnswersFiles();
    QCOMPARE(answersFiles().size(), 1);

    if (signal) {
        QVERIFY(test::signalProcess(holder.processId(), signal));
        QVERIFY(holder.waitForFinished(15000));
        // Asked to quit, it quits as usual; killed outright, it cannot clean up.
        QCOMPARE(holder.exitStatus() == QProcess::NormalExit && holder.exitCode() == 0,
                 signal != SIGKILL);
    } else {
        m_home->remove(u"shell-saw"_s);
        QSignalSpy ended(run.get(), &PtyRun::ended);
        run->stop(std::chrono::milliseconds(500));
        // Cancelled by stop() itself, not later by the run's destruction.
        QVERIFY(future.isCanceled() && future.isFinished());
        QCOMPARE(m_home->read(u"shell-saw"_s), "absent\n"_ba);
        QCoreApplication::processEvents(); // whatever the run's end posted has been delivered
        QCOMPARE(ended.size(), 0);
    }
    // The wrapper killed outright takes the installer's terminal, and so the installer, along.
    QTRY_VERIFY(test::processGone(recorded(u"pid"_s).toLongLong()));
    QTRY_VERIFY(test::processGone(recorded(u"child-pid"_s).toLongLong()));
    if (signal != SIGKILL)
        QTRY_VERIFY(test::processGone(recorded(u"stubborn-pid"_s).toLongLong()));
    // Killed outright, the app leaves its file to the next start, which removes it.
    QCOMPARE(answersFiles().size(), signal == SIGKILL ? 1 : 0);
    Setup(config()).removeStaleAnswersFiles();
    QVERIFY(answersFiles().isEmpty());
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
