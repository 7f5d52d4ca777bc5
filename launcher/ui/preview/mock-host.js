// A stand-in for the launcher host, for looking at the built page in a plain browser. Never part of the build:
// serve.mjs adds it to the page it serves. Query keys: theme (dark, light, system), section (a nav label),
// lang (a language code), fail (a command that answers with an error), check (press "Check for updates").
(() => {
  const query = new URLSearchParams(location.search)
  const settings = {
    theme: query.get('theme') ?? 'dark',
    accent: '#79dbbb',
    defaultMemoryMb: 4096,
    downloadConcurrency: 4,
    javaPath: null,
    showSnapshots: false,
    offlineUsername: 'Steve_01',
    aiEnabled: true,
    aiEndpoint: 'http://127.0.0.1:11434',
    aiModel: 'qwen2.5:7b-instruct',
    updateChannel: 'stable',
    updateMode: 'manual',
    confirmDestructiveActions: true,
    closeOnLaunch: false,
  }
  const java = [
    { path: '/usr/lib/jvm/java-21/bin/java', version: '21.0.5', major: 21, vendor: 'Eclipse Adoptium', arch: 'x86_64', source: 'launcher' },
    { path: '/usr/lib/jvm/java-17/bin/java', version: '17.0.13', major: 17, vendor: 'Debian', arch: 'x86_64', source: 'system' },
  ]
  const now = '2026-12-13T14:20:05Z'
  const task = (id, label, status, bytesDone, bytesTotal, kind = 'version', error = null) => ({
    id, kind, label, url: 'https://example.invalid/' + id, dest: '/data/' + id, expectedSha1: null,
    bytesTotal, bytesDone, status, error, createdAt: now, updatedAt: now,
  })
  const answers = {
    system_info: () => ({
      appVersion: '1.0.0', dataDir: '/home/player/.local/share/OrvaneLauncher', schemaVersion: 1,
      hardware: { os: 'Linux', osVersion: '6.1', arch: 'x86_64', cpuBrand: 'Example CPU', physicalCores: 8, logicalCores: 16,
        totalMemoryMb: 32768, availableMemoryMb: 20480, gpu: null },
      java, recommendedMemoryMb: 6144,
    }),
    settings_get: () => settings,
    settings_save: (args) => ({ settings: args.settings, warnings: [] }),
    instances_list: () => [],
    activity_recent: () => [],
    auth_status: () => null,
    minecraft_versions: () => [],
    download_tasks: () => [
      task('t1', 'Minecraft 1.21.4 client', 'running', 12582912, 25165824),
      task('t2', 'Paper 1.21.4 server jar', 'queued', 0, null, 'server'),
      task('t3', 'Java 21 (Temurin)', 'done', 201326592, 201326592, 'java'),
      task('t4', 'Fabric loader 0.16.9', 'failed', 1024, 4096, 'loader', 'HTTP 404 from https://example.invalid/fabric'),
      task('t5', '', 'cancelled', 0, 8192),
    ],
    ai_status: () => ({ available: true, endpoint: 'http://127.0.0.1:11434', error: null, hint: null,
      models: [{ name: 'qwen2.5:7b-instruct', size: 4683087332, parameterSize: '7.6B', family: 'qwen2' }] }),
    update_history: () => [
      { id: 1, at: '2026-11-02T09:15:00Z', fromVersion: '0.9.2', toVersion: '1.0.0', channel: 'stable', outcome: 'installed' },
    ],
    update_check: () => ({ status: 'available', version: '1.1.0' }),
    servers_list: () => [
      { id: 'smp', name: 'Orvane SMP', software: 'paper', mcVersion: '1.21.4', build: '231', port: 25565, memoryMb: 4096,
        installed: true, eulaAccepted: true, state: 'running', running: true },
      { id: 'camp', name: 'Camp', software: 'fabric', mcVersion: '1.20.4', build: null, port: 25566, memoryMb: 2048,
        installed: false, eulaAccepted: false, state: 'stopped', running: false },
    ],
    server_properties: () => ({ entries: [{ key: 'difficulty', value: 'hardest' }, { key: 'motd', value: 'Orvane SMP' }],
      issues: [{ key: 'difficulty', message: 'expected peaceful, easy, normal or hard', severity: 'error' }] }),
    server_eula: () => ({ accepted: true, url: 'https://example.invalid/eula' }),
    server_players: () => ({ whitelist: [{ uuid: 'u1', name: 'Alex', level: null }], ops: [{ uuid: 'u1', name: 'Alex', level: 4 }],
      onlineMode: false, running: true }),
    server_log_tail: () => '[14:20:01] [Server thread/INFO]: Starting minecraft server version 1.21.4\n' +
      '[14:20:05] [Server thread/INFO]: Done (3.912s)! For help, type "help"\n[14:20:09] [Server thread/INFO]: [Server] hi',
  }
  window.__ORVANE__ = {
    invoke(name, args) {
      if (query.get('fail') === name) {
        return Promise.reject({ code: 'database', message: 'database error: the database file is locked', detail: null })
      }
      const answer = answers[name]
      if (!answer) return Promise.reject(`command ${name} not found`)
      return Promise.resolve(answer(args))
    },
    listen() {
      return () => {}
    },
    window() {},
  }
  if (query.get('lang')) localStorage.setItem('orvane.locale', query.get('lang'))
  const section = query.get('section')
  if (section) {
    const open = () => {
      const button = document.querySelector(`nav button[aria-label="${section}"]`)
      if (button) button.click()
      else setTimeout(open, 50)
    }
    addEventListener('load', () => setTimeout(open, 100))
  }
  if (query.get('check')) {
    addEventListener('load', () => setTimeout(() => {
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Check for updates')
      if (button) button.click()
    }, 600))
  }
})()
