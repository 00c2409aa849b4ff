/*
 * Pins the library's constants from three sides: sample values, the number of table entries of
 * each kind, and the presence of each table name in the loaded shared library. The list of names
 * is generated by including the constant table with local macro definitions, so the count and
 * export checks both follow the table through allEntries.
 */
#include <clirt/constants.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Constants, SampleValues) {
  EXPECT_EQ(CMD_GET, 0xD00000000ULL);
  EXPECT_EQ(GET_ISCSI_LINK_INFO, 0xD00000000ULL);
  EXPECT_EQ(GET_SNMP_USM_INFO, 0xD00000000ULL);
  EXPECT_EQ(CMD_COUNT, 0xD0000E000ULL);
  EXPECT_EQ(BACKUP_DB, 0xD00C90060ULL);
  EXPECT_EQ(SET_SMIS_CONFIG_HTTP_FAIL, 0x200F7FF80006ULL);
  EXPECT_EQ(CMD_LOGIN_CMD, 0x20064A000ULL);
  EXPECT_EQ(DELETE_LUN_MIGRATION_FAILED_EVENTID, 0x200000FD0005ULL);
  EXPECT_EQ(CREATE_LUN_NUMBER_SUFFIX_START_INDEX, 0x2011000B0001ULL);
  EXPECT_EQ(CMD_OPT_LOGIN, 0xDE02221E7ULL);
  EXPECT_EQ(notify_connector_verify_sever_cert_cmd, 0xD500001CFULL);
  EXPECT_EQ(CMD_GET_PERFORMANCE_FILE, 2004090880ULL);
  EXPECT_EQ(CMD_CLI_INTERNAL_SEND, 123456789123ULL);
  EXPECT_EQ(CMD_CLI_PASSWORD_CMD, 123456789124ULL);
  EXPECT_EQ(SIMULATE_ALARM_ID, 0x1FFFFFFFFFFFFFFCULL);
  EXPECT_EQ(INVAILD_TIME, 0xFFFFFFFFu);
  // All 32 bits are set, so callers that keep the value in a signed int see -1.
  EXPECT_EQ(static_cast<int>(INVAILD_TIME), -1);
  EXPECT_EQ(DEFAULT_SECTOR_SIZE, 512u);
  EXPECT_EQ(RETURN_OM_AUTH_INNER_LDAP_USERNAME_SAME, 1077987872u);
  static_assert(sizeof(CMD_GET) == 8 && sizeof(INVAILD_TIME) == 4, "widths");
}

TEST(Constants, SharedValuesAreSeparateConstants) {
  EXPECT_EQ(CMD_GET_SMS_INFO, CMD_GET_SMS_CFG);
  EXPECT_EQ(CMD_GET_EMAIL_INFO, CMD_GET_EMAIL_CFG);
  EXPECT_EQ(VERIFY_VEIW_PASSWD, CMD_VERIFY_VIEW_PASSWD);
  EXPECT_EQ(CREATE_USER_FAILED_EVENTID, CREATE_USER_FAILED_EVENTID_TENIX);
  EXPECT_EQ(OM_MSG_OP_GET_CRLLIST_IMPORT_PATH, CMD_OM_MSG_OP_GET_CRLLIST_IMPORT_PATH);
  EXPECT_EQ(OM_MSG_OP_ACTIVATE_CRLLIST, CMD_OM_MSG_OP_ACTIVATE_CRLLIST);
  // Equal values are not enough: each name must be an object with an address of its own, not an
  // alias of the other.
  EXPECT_NE(&CMD_GET_SMS_INFO, &CMD_GET_SMS_CFG);
}

TEST(Constants, Strings) {
  EXPECT_EQ(SUDO_AUTHORITY, "");
  EXPECT_EQ(USER_VIEW, "user");
  EXPECT_EQ(ENGINEER_VIEW, "engineer");
  EXPECT_EQ(TENIX_DEVELOPER_VIEW, "tenix_developer");
  EXPECT_EQ(DEFAULT_TENIX_ID, "0");
  EXPECT_EQ(ID_TAG_GET_NEXT_STR, "id_tag_getnext");
  EXPECT_EQ(SFTP_DEFAULT_PORT, "22");
  EXPECT_EQ(FTP_DEFAULT_PORT, "21");
  EXPECT_EQ(INVALID_TENIX_ID, "-1");
}

struct Entry {
  const char* name;
  const void* address;  // keeps the test honest: every name must also compile
  char kind;  // '8' 64-bit, '4' 32-bit, 's' string
};

// Each table row expands to one initializer and drops its value arguments: CLIRT_U32(X, 1) becomes
// {"X", &X, '4'}. The macros are undefined right after the include so that they do not leak into
// later code.
const std::vector<Entry>& allEntries() {
  static const std::vector<Entry> entries = {
#define CLIRT_CODE(name, high, object, index) {#name, &name, '8'},
#define CLIRT_U64(name, value) {#name, &name, '8'},
#define CLIRT_U32(name, value) {#name, &name, '4'},
#define CLIRT_STRING(name, text) {#name, &name, 's'},
#include <clirt/constant_table.def>
#undef CLIRT_CODE
#undef CLIRT_U64
#undef CLIRT_U32
#undef CLIRT_STRING
  };
  return entries;
}

TEST(Constants, TableHoldsEveryConstant) {
  int wide = 0, narrow = 0, strings = 0;
  for (const Entry& e : allEntries()) {
    (e.kind == '8' ? wide : e.kind == '4' ? narrow : strings)++;
  }
  // The totals are fixed numbers, so adding or removing a table row means changing the matching
  // count here.
  EXPECT_EQ(wide, 228);
  EXPECT_EQ(narrow, 22);
  EXPECT_EQ(strings, 18);
}

// Looked up in the library itself: the test program may hold copies of the
// data it uses (copy relocations), which say nothing about the library.
TEST(Constants, EveryNameIsExportedByTheLibrary) {
  // RTLD_NOLOAD returns a handle only if the library is already in the process, so the copy under
  // test is the one this program uses. The handle still takes a reference, which dlclose gives
  // back.
  void* library = dlopen("libclirt.so.1", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const Entry& e : allEntries()) {
    // A std::string object's name carries the ABI tag of its type.
    const std::string symbolName =
        e.kind == 's' ? "_Z" + std::to_string(std::strlen(e.name)) + e.name + "B5cxx11" : e.name;
    // Numeric constants are looked up under their plain name, strings under the mangled one:
    // USER_VIEW has nine characters and becomes "_Z9USER_VIEWB5cxx11".
    void* symbol = dlsym(library, symbolName.c_str());
    ASSERT_NE(symbol, nullptr) << e.name;
    Dl_info info;
    ASSERT_NE(dladdr(symbol, &info), 0) << e.name;
    // dlsym also searches the library's dependencies, so the owner of the address is checked as
    // well.
    EXPECT_NE(std::strstr(info.dli_fname, "libclirt.so"), nullptr) << e.name << " in " << info.dli_fname;
  }
  dlclose(library);
}

}  // namespace
