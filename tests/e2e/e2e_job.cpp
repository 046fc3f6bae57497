/*
 * Builds the working folder for the programs under test and starts them there. The constructor
 * fills options with the folder, the ODBC environment and the key file; Seal(), Run() and Check()
 * all start their program with these, so values are sealed under the key that the runs are given.
 * The system and statement files must be written before a run that reads them.
 */
#include "tests/e2e/e2e_job.h"

#include <stdexcept>

Job::Job(const std::vector<ServerInfo>& servers) {
    options.cwd = dir_.path();
    for (const auto& [name, value] : WriteOdbcIni(dir_.path(), servers)) options.env[name] = value;
    options.env["ZANDOREX_KEY_FILE"] = dir_.Write("key", "e2e-Schluessel-4711\n", 0600);
}

std::string Job::Seal(const std::string& plain) const {
    // Works on a copy, so the plain text does not stay in options as input for later runs.
    ProcessOptions seal = options;
    seal.input = plain;  // on standard input: never on a command line
    const ProcessResult r = RunProcess(SealPath(), {}, seal);
    if (r.exitCode != 0 || r.out.empty() || r.out.back() != '\n') {
        throw std::runtime_error("zandorex-seal failed: " + r.err);
    }
    return r.out.substr(0, r.out.size() - 1);
}

void Job::WriteSystemFile(const Connection& c) {
    // Each record carries a section and a number that no lookup asks for, so
    // only its key decides.
    dir_.Write("sys.ini", "KORVALDEN;Datenbank;1\n1;DATABASE;" + Seal(c.dsn) +
                              "\nKORVALDEN;Datenbank;2\n2;LOGIN;" + Seal(c.login) +
                              "\nKORVALDEN;Datenbank;3\n3;PASS;" + Seal(c.password) +
                              "\nKORVALDEN;Datenbank;4\n4;DB_SYSTEM;" + Seal(c.dbSys) + "\n");
}

void Job::WriteStatementFile(const std::string& dbSys, const std::string& contents) {
    dir_.Write("ZANDOREX." + dbSys + ".INI", contents);
}

ProcessResult Job::Run(const std::vector<std::string>& args) const {
    return RunProcess(ZandorexPath(), args, options);
}

ProcessResult Job::Check(const std::vector<std::string>& args) const {
    return RunProcess(CheckPath(), args, options);
}

std::string DbInfoBlock(const Connection& c) {
    // The password shows as eight asterisks whatever its length, while the data source name
    // appears as DbName.
    return "\n DB-Informationen:\n  DbSys    = '" + c.dbSys + "'\n  DbName   = '" + c.dsn +
           "'\n  Benutzer = '" + c.login + "'\n  Passwort = '********'\n";
}
