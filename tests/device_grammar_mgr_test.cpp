// ZORDEV_DEVICE_GRAMMAR_MGR on the shipped grammar: the conversions, their
// normalisation and fallbacks, the two predicates and the traces.
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/zordev_device_grammar_mgr.h"

namespace {

using G = ZORDEV_DEVICE_GRAMMAR_MGR;
using zordev_test::CaptureStdout;

constexpr const char* kTrace = "ZORDEV_ENABLE_GRAMMAR_DEBUG";

TEST(DeviceGrammar, PackageName) {
  EXPECT_EQ("QZ7Y114R31", G::get_package_name(" qz7y114r31i7", true));
  EXPECT_EQ("QZ7Y114R31", G::get_package_name("QZ7Y114R31C6", false));
  EXPECT_EQ("", G::get_package_name(" nosuch7 ", true));
  EXPECT_EQ("NOSUCH7", G::get_package_name(" nosuch7 ", false));
  // A package name is not an ordering part number of itself.
  EXPECT_EQ("", G::get_package_name("QZ7Y114R31", true));
  const std::string caller = " qz7y114r31c6 ";
  G::get_package_name(caller, true);
  EXPECT_EQ(" qz7y114r31c6 ", caller);  // a copy is normalised, not the caller's text
}

TEST(DeviceGrammar, ProgrammerName) {
  EXPECT_EQ("QZ7Y114", G::get_zor_name("qz7y114r31c6 ", false, false));
  EXPECT_EQ("QZ7Y114R31C6", G::get_zor_name("qz7y114r31c6 ", true, false));
  EXPECT_EQ("", G::get_zor_name("qz7y114r31c6 ", true, true));
  EXPECT_EQ("QZ7Y114", G::get_zor_name("qz7y114r31", true, true));
  EXPECT_EQ("", G::get_zor_name("QZ7Y114", false, true));
  EXPECT_EQ("QZ7Y114", G::get_zor_name("QZ7Y114", false, false));
}

TEST(DeviceGrammar, PcfNamesOfProgrammerAndDeviceNames) {
  EXPECT_EQ("QZ7Y_P1", G::get_zor_part_pcf(" qz7y114"));
  EXPECT_EQ("QZSERIES_FAMILY", G::get_zor_family_pcf("QZ7Y114"));
  EXPECT_EQ("", G::get_zor_part_pcf("QZ7Y114R31C6"));  // an OPN is not a programmer name
  std::string part_pcf = "stale", family_pcf = "stale";
  G::get_zor_pcfs("qz7y114r31c6", part_pcf, family_pcf);
  EXPECT_EQ("QZ7Y_P1", part_pcf);
  EXPECT_EQ("QZSERIES_FAMILY", family_pcf);
  G::get_zor_pcfs("QZ7Y114", part_pcf, family_pcf);
  EXPECT_EQ("QZ7Y_P1", part_pcf);
  G::get_zor_pcfs("NOSUCH", part_pcf, family_pcf);
  EXPECT_EQ("", part_pcf);
  EXPECT_EQ("", family_pcf);

  EXPECT_EQ("QZ7Y_P1", G::get_dev_part_pcf("qz7y_d1"));
  EXPECT_EQ("QZSERIES_FAMILY", G::get_dev_family_pcf("QZ7Y_D1 "));
  part_pcf = family_pcf = "stale";
  G::get_dev_pcfs("XK12", part_pcf, family_pcf);
  EXPECT_EQ("XK12_PCF", part_pcf);
  EXPECT_EQ("XKCONFIG_FAMILY", family_pcf);
  G::get_dev_pcfs("ZN1K_D1", part_pcf, family_pcf);  // a device outside the grammar
  EXPECT_EQ("", part_pcf);
  EXPECT_EQ("", family_pcf);
  EXPECT_EQ("QZSERIES_FAMILY", G::get_pcf_family_pcf("qz7y_p1"));
}

TEST(DeviceGrammar, PcfDeviceIsTheFirstStoredDevice) {
  // JV3T_P3 lists JV3T_D9 to JV3T_D12; "JV3T_D10" would sort first.
  EXPECT_EQ("JV3T_D9", G::get_pcf_device(" jv3t_p3"));
  EXPECT_EQ("QZ7Y_D1", G::get_pcf_device("QZ7Y_P1"));
  EXPECT_EQ("", G::get_pcf_device("QZ7Y_D1"));
}

TEST(DeviceGrammar, Family) {
  EXPECT_EQ("QZSERIES", G::get_family("qz7y_p1"));       // part pcf name
  EXPECT_EQ("QZSERIES", G::get_family("QZ7Y114 "));      // programmer name, through section 2
  EXPECT_EQ("QZSERIES", G::get_family("QZ7Y_D1"));       // device name, through section 4
  EXPECT_EQ("XKCONFIG", G::get_family("XK12A"));
  EXPECT_EQ("", G::get_family("QZ7Y114R31C6"));          // listed in neither section 2 nor 4
  EXPECT_EQ("", G::get_family("ZN1K_D1"));
}

TEST(DeviceGrammar, UseFullAndPackageName) {
  struct Case {
    const char* name;
    bool full;
    bool package;
  };
  const Case cases[] = {
      {"XK12A", true, true},            // its own package and programmer name
      {" xk12a ", true, true},
      {"KV2Y050U15C6", false, true},    // its package name is its own programmer name
      {"KV2Y050U15", false, true},
      {"QZ7Y114R31C6", false, false},
      {"QZ7Y114", false, false},        // not listed as a package: its own "package" is no programmer name
      {"NOSUCH", false, false},         // its own package name, which section 1 does not list
      {"", false, true},
      {"   ", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.full, G::use_full_name(c.name));
    EXPECT_EQ(c.package, G::use_package_name(c.name));
  }
}

TEST(DeviceGrammar, TracesFollowTheSettingOnEveryCall) {
  {
    ScopedSetting off(kTrace, "0");
    CaptureStdout out;
    G::use_package_name("qz7y114r31c6");
    EXPECT_EQ("", out.text());
  }
  ScopedSetting on(kTrace, "1");
  {
    CaptureStdout out;
    EXPECT_FALSE(G::use_package_name("qz7y114r31c6"));
    EXPECT_EQ(
        "Map Flow   : Strip Speedgrade\n"
        "    Input  : QZ7Y114R31C6\n"
        "    Output : QZ7Y114R31\n"
        "Map Flow   : Strip Package (skip package conversion: 1)\n"
        "    Input0 : QZ7Y114R31\n"
        "    Input1 : \n"
        "    Output : QZ7Y114\n",
        out.text());
  }
  {
    CaptureStdout out;
    G::get_zor_name(" qz7y114r31c6", false, false);
    EXPECT_EQ(
        "Map Flow   : Strip Package (skip package conversion: 0)\n"
        "    Input0 : QZ7Y114R31C6\n"
        "    Input1 : QZ7Y114R31\n"
        "    Output : QZ7Y114\n",
        out.text());
  }
  {
    CaptureStdout out;
    std::string part_pcf, family_pcf;
    G::get_zor_pcfs("QZ7Y114R31", part_pcf, family_pcf);
    EXPECT_EQ(
        "Map Flow   : Strip Package (skip package conversion: 0)\n"
        "    Input0 : QZ7Y114R31\n"
        "    Input1 : \n"
        "    Output : QZ7Y114\n",
        out.text());
  }
  {
    CaptureStdout out;
    EXPECT_FALSE(G::use_full_name("nosuch"));  // no package: no package trace
    EXPECT_EQ(
        "Map Flow   : Strip Speedgrade\n"
        "    Input  : NOSUCH\n"
        "    Output : \n",
        out.text());
  }
}

}  // namespace
