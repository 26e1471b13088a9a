// Hashing a batch of passwords side by side: each hash in its password's place, the progress on
// the calling thread in order, a stop that hashes no further, a failed hash failing the batch.
#include "users/PasswordHashBatch.h"

#include "users/PasswordHash.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::vector<std::string> Passwords(std::size_t n) {
    std::vector<std::string> pw;
    for (std::size_t i = 0; i < n; ++i)
        pw.push_back("pw " + std::to_string(i) + (i % 2 ? "" : " 密码"));
    return pw;
}

std::vector<std::string_view> Views(const std::vector<std::string>& pw) {
    return {pw.begin(), pw.end()};
}

} // namespace

TEST(PasswordHashBatch, InFlightIsBoundByTheMemoryBudgetAndTheCores) {
    const unsigned byMemory =
        static_cast<unsigned>(kPasswordHashMemoryBudget / PasswordHashMemLimit());
    ASSERT_GE(byMemory, 1u);
    EXPECT_EQ(PasswordHashesInFlight(0), 1u);
    EXPECT_EQ(PasswordHashesInFlight(1), 1u);
    EXPECT_EQ(PasswordHashesInFlight(2), std::min(2u, byMemory));
    EXPECT_EQ(PasswordHashesInFlight(256), byMemory);
    EXPECT_LE(byMemory * PasswordHashMemLimit(), kPasswordHashMemoryBudget);
}

// More passwords than run at once, one, and none: every hash in its place, told 0..n in order on
// this thread.
TEST(PasswordHashBatch, EachHashInItsPlaceToldInOrder) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2} * 8 + 3}) {
        const std::vector<std::string> pw = Passwords(n);
        std::vector<std::size_t> told;
        const auto caller = std::this_thread::get_id();
        bool elsewhere = false;
        const PasswordHashes r = HashPasswords(Views(pw), [&](std::size_t done) {
            told.push_back(done);
            elsewhere |= std::this_thread::get_id() != caller;
            return true;
        });
        ASSERT_EQ(r.outcome, PasswordHashes::Outcome::Hashed) << n;
        ASSERT_EQ(r.hashes.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_TRUE(VerifyPassword(r.hashes[i], pw[i])) << i;
            EXPECT_FALSE(VerifyPassword(r.hashes[i], pw[(i + 1) % n] + "x")) << i;
        }
        std::vector<std::size_t> want(n + 1);
        for (std::size_t i = 0; i <= n; ++i)
            want[i] = i;
        EXPECT_EQ(told, want) << n;
        EXPECT_FALSE(elsewhere);
    }
}

TEST(PasswordHashBatch, AStopHashesNoFurtherAndReturnsNothing) {
    const std::vector<std::string> pw = Passwords(40);
    for (std::size_t stopAt : {std::size_t{0}, std::size_t{3}}) {
        std::vector<std::size_t> told;
        const PasswordHashes r = HashPasswords(Views(pw), [&](std::size_t done) {
            told.push_back(done);
            return done < stopAt;
        });
        EXPECT_EQ(r.outcome, PasswordHashes::Outcome::Stopped) << stopAt;
        EXPECT_TRUE(r.hashes.empty());
        EXPECT_EQ(told.back(), stopAt); // nothing told after the stop
    }
}

// A hash that cannot get its memory fails the batch, whichever worker it was in. In a child, so
// that the address-space limit touches no other test.
TEST(PasswordHashBatch, AHashWithoutMemoryFailsTheBatch) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::vector<std::string> pw = Passwords(12);
        rlimit small{};
        getrlimit(RLIMIT_AS, &small);
        // What the process holds now and less than one hash more.
        long pages = 0;
        if (FILE* f = fopen("/proc/self/statm", "r")) {
            if (fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            fclose(f);
        }
        small.rlim_cur =
            static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + PasswordHashMemLimit() / 2;
        setrlimit(RLIMIT_AS, &small);
        const PasswordHashes r = HashPasswords(Views(pw));
        _exit(r.outcome == PasswordHashes::Outcome::Failed && r.hashes.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
