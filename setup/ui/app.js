// The setup page: asks the program what to show, then drives its install or uninstall. Every message is shown as
// text, never as markup.
'use strict'

const LAUNCHED_CLOSE_MS = 1600
const UNINSTALLED_CLOSE_MS = 4000
const UNINSTALLED_WITH_WARNINGS_CLOSE_MS = 7000

const element = (id) => document.getElementById(id)
const call = (command, args) => window.__ORVANE__.invoke(command, args)
const closeSetup = () => call('close_setup').catch(() => {})

// Commands fail with their message as a string; a call that never reached the program fails with a record.
const messageText = (error) => (error && typeof error === 'object' && 'message' in error ? String(error.message) : String(error))

function showAlert(id, message) {
  const alert = element(id)
  alert.textContent = messageText(message)
  alert.hidden = false
}

function clearAlert(id) {
  const alert = element(id)
  alert.textContent = ''
  alert.hidden = true
}

function fillWarnings(id, warnings) {
  const list = element(id)
  list.replaceChildren()
  for (const warning of warnings) {
    const item = document.createElement('li')
    item.textContent = String(warning)
    list.append(item)
  }
  list.hidden = warnings.length === 0
}

function setBusy(button, busy, label) {
  button.disabled = busy
  button.textContent = label
}

function openInstallView(info) {
  element('install-view').hidden = false
  element('dir').value = info.defaultDir
  if (info.installed) {
    const note = element('install-note')
    note.textContent = info.installed.version === info.version
      ? `Version ${info.version} is already installed in this folder. Installing again replaces the program files.`
      : `Version ${info.installed.version} is installed. This setup contains version ${info.version}.`
    note.hidden = false
  }
  element('install').focus()
}

async function browse() {
  clearAlert('error')
  try {
    const chosen = await call('pick_folder', { current: element('dir').value })
    if (chosen) element('dir').value = chosen
  } catch (error) {
    showAlert('error', error)
  }
}

async function install() {
  clearAlert('error')
  const dir = element('dir').value.trim()
  if (dir === '') {
    showAlert('error', 'Choose an install folder.')
    return
  }
  const installButton = element('install')
  setBusy(installButton, true, 'Installing…')
  element('browse').disabled = true
  try {
    const report = await call('install', {
      options: {
        dir,
        desktopShortcut: element('desktop').checked,
        startMenuShortcut: element('startmenu').checked,
        launchAfter: element('launch').checked,
      },
    })
    showInstalled(report)
  } catch (error) {
    showAlert('error', error)
    setBusy(installButton, false, 'Install')
    element('browse').disabled = false
  }
}

function showInstalled(report) {
  element('install-view').hidden = true
  element('install-done').hidden = false
  element('done-version').textContent = report.version
  element('done-path').textContent = report.dir
  fillWarnings('done-warnings', report.warnings)
  if (report.launched) {
    element('done-status').textContent = 'Starting Orvane Launcher…'
    element('done-close').hidden = true
    element('done-launch').hidden = true
    setTimeout(closeSetup, LAUNCHED_CLOSE_MS)
  } else {
    element('done-status').textContent = 'Orvane Launcher is ready to start.'
    element('done-launch').focus()
  }
}

async function launchLauncher() {
  const button = element('done-launch')
  button.disabled = true
  try {
    await call('launch_launcher')
  } catch (error) {
    element('done-status').textContent = messageText(error)
    button.disabled = false
  }
}

function openUninstallView(info) {
  element('subtitle').textContent = 'Uninstaller'
  element('uninstall-view').hidden = false
  element('uninstall-path').textContent = info.installed ? info.installed.dir : info.defaultDir
  if (!info.installed) {
    showAlert('uninstall-error', 'Orvane Launcher is not installed for this user account.')
    element('uninstall').disabled = true
  }
}

async function uninstall() {
  clearAlert('uninstall-error')
  const uninstallButton = element('uninstall')
  setBusy(uninstallButton, true, 'Removing…')
  element('uninstall-cancel').disabled = true
  try {
    const report = await call('uninstall')
    element('uninstall-view').hidden = true
    element('uninstall-done').hidden = false
    element('removed-path').textContent = report.dir
    fillWarnings('removed-warnings', report.warnings)
    setTimeout(closeSetup, report.warnings.length > 0 ? UNINSTALLED_WITH_WARNINGS_CLOSE_MS : UNINSTALLED_CLOSE_MS)
  } catch (error) {
    showAlert('uninstall-error', error)
    setBusy(uninstallButton, false, 'Uninstall')
    element('uninstall-cancel').disabled = false
  }
}

async function start() {
  let info
  try {
    info = await call('setup_info')
  } catch (error) {
    showAlert('boot-error', `The setup could not start: ${messageText(error)}`)
    return
  }
  element('version').textContent = `v${info.version}`
  element('footer-version').textContent = info.version
  element('data-dir').textContent = info.userDataDir
  element('uninstall-data').textContent = info.userDataDir
  if (info.mode === 'uninstall') openUninstallView(info)
  else openInstallView(info)
}

element('browse').addEventListener('click', browse)
element('install').addEventListener('click', install)
element('done-launch').addEventListener('click', launchLauncher)
element('done-close').addEventListener('click', closeSetup)
element('uninstall').addEventListener('click', uninstall)
element('uninstall-cancel').addEventListener('click', closeSetup)
element('removed-close').addEventListener('click', closeSetup)
start()
