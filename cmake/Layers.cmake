# The layers of the packages, lowest first. A package links and includes packages of its own
# layer or a lower one, never a higher one, and no package reaches itself through its links.
# The configure step checks both, and that every include of another package's header is
# covered by the links (scripts/check_packages.py); a package missing here stops it too.
#
# One table rather than a LAYER argument on every package: the whole stack reads at a glance,
# and a package's place in it is decided here, beside its neighbours.

# 1. The base: no Qt widgets of ours, no SDK, no application.
corvane_layer(1
  common size_scale app_size plinquet qr_generator crash_reporting_core crash_reporting tray_icon
  jov_text bloc domain_core html_select native_loader web_address asset_bundler
  sdk_wrapper_fb_generated)

# 2. The platform: the SDK access, the widget kit, the time-out, updates, the network watch.
corvane_layer(2
  sdk_wrapper_api sdk_handler_model sdk_handler pym_ui focus_handler menu time_out
  app_update_installer app_update_download app_update_notice app_update_wrapper webview_flow_core
  network_connectivity_handler device_name)

# 3. The domains and their data: sign-in, transactions, the forms and the branded flow's data.
corvane_layer(3
  authentication_domain authentication_data authentication app_auth tarsel_data tarsel_data_repository
  headless_v2 headless_v2_cubit jov jov_sdk tarsel_domain)

# 4. The features' own screens and flows, still without the application around them.
corvane_layer(4
  jov_ui headless_v2_ui authentication_ui tarsel webview_flow webview_flow_page)

# 5. The application's base: configuration, texts, services, routes and the shared pieces.
corvane_layer(5
  app_config app_generated app_generated_qt app_locator app_route app_services app_utils app_init
  app_popup app_loading_indicator app_startup)

# 6. The application's pages.
corvane_layer(6
  app_activation app_settings app_set_new_pin app_change_pin app_dashboard app_login app_edit_user
  app_features_home app_transaction_status app_factory_reset app_update_bloc app_splash app_welcome
  app_screen_frame)

# 7. The application itself: the window, the shell and the wiring of the modes.
corvane_layer(7
  app_main app_modes)
