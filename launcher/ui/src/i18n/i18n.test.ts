import { afterEach, describe, expect, it } from 'vitest'
import {
  chooseLanguage,
  currentLanguage,
  fillPlaceholders,
  lookupMessage,
  setLanguage,
  storageKey,
  translate,
  type Catalogue,
  type PlaceholderValues,
} from '.'
import { en } from './messages/en'
import { sectionTables } from './tables'

afterEach(async () => {
  await setLanguage('en')
  window.localStorage.clear()
})

describe('chooseLanguage', () => {
  it.each([
    { stored: null, preferred: ['de-AT', 'en-US'], code: 'de' },
    { stored: null, preferred: ['gsw'], code: 'en' },
    { stored: 'xx', preferred: ['fr-CA'], code: 'fr' },
    { stored: 'ja', preferred: ['fr-CA'], code: 'ja' },
    { stored: null, preferred: ['pt-BR'], code: 'pt' },
    { stored: null, preferred: ['zh-Hans-CN'], code: 'zh' },
    { stored: null, preferred: ['EN-gb'], code: 'en' },
    { stored: null, preferred: [], code: 'en' },
  ])('stored $stored with browser $preferred gives $code', ({ stored, preferred, code }) => {
    expect(chooseLanguage(stored, preferred).code).toBe(code)
  })
})

describe('lookupMessage', () => {
  const catalogue: Catalogue = {
    en: {
      base: { 'nav.home': 'Home', 'common.search': 'Search' },
      sections: { dashboard: { 'dashboard.play': 'Play', 'shared.key': 'from English dashboard' } },
      window: { 'window.close': 'Close' },
    },
    de: {
      base: { 'nav.home': 'Start' },
      sections: {
        mods: { 'shared.key': 'aus Mods' },
        dashboard: { 'shared.key': 'aus Dashboard' },
      },
      window: { 'window.close': 'Schließen' },
    },
  }

  it.each([
    // The section tables are tried in their fixed order, dashboard before mods.
    { language: 'de', key: 'shared.key', text: 'aus Dashboard' },
    { language: 'de', key: 'window.close', text: 'Schließen' },
    { language: 'de', key: 'nav.home', text: 'Start' },
    // A key the language lacks falls back to English sections, then the English base table.
    { language: 'de', key: 'dashboard.play', text: 'Play' },
    { language: 'de', key: 'common.search', text: 'Search' },
    // A language without tables reads English throughout.
    { language: 'fr', key: 'nav.home', text: 'Home' },
    { language: 'fr', key: 'window.close', text: 'Close' },
    // A key no table has is shown as itself.
    { language: 'de', key: 'foo.bar', text: 'foo.bar' },
  ])('$language $key reads "$text"', ({ language, key, text }) => {
    expect(lookupMessage(catalogue, language, key)).toBe(text)
  })
})

describe('translate', () => {
  it('fills placeholders and leaves unfilled ones as they stand', () => {
    expect(translate('topbar.instances', { count: 3 })).toBe('Instances: 3')
    expect(translate('topbar.instances')).toBe('Instances: {count}')
    expect(translate('dashboard.readyTotal', { ready: 1, total: 2, unused: 'x' })).toBe('1 ready · 2 total')
    expect(translate('foo.bar')).toBe('foo.bar')
  })

  it('fills values holding replacement patterns literally', () => {
    expect(translate('servers.crashed', { name: '$& $1 {name}' })).toBe('$& $1 {name} crashed')
  })

  it('reads the fixed English texts with their paragraph breaks', () => {
    expect(translate('boot.failed')).toBe('Orvane Launcher could not start.')
    expect(translate('mods.removeFromThisInstanceThe', { filename: 'a.jar' })).toBe(
      `Remove "\u2066a.jar\u2069" from this instance?\n\nThe file is moved into the launcher's backups folder, not deleted.`,
    )
  })
})

describe('setLanguage', () => {
  it('applies direction once the tables are in, remembers the choice and ignores unknown codes', async () => {
    await setLanguage('ar')
    expect(document.documentElement.dir).toBe('rtl')
    expect(document.documentElement.lang).toBe('ar')
    expect(window.localStorage.getItem(storageKey)).toBe('ar')
    await setLanguage('xx')
    expect(currentLanguage.value).toBe('ar')
    await setLanguage('en')
    expect(document.documentElement.dir).toBe('ltr')
    await setLanguage('ur')
    expect(document.documentElement.dir).toBe('rtl')
    expect(document.documentElement.lang).toBe('ur')
  })
})

describe('placeholders in right-to-left text', () => {
  it('isolate each value in Arabic, so a path or a size keeps its own order, and add nothing in English', async () => {
    await setLanguage('ar')
    expect(translate('dashboard.memoryFree', { free: '2.3 GB' })).toBe('\u20682.3 GB\u2069 متاحة')
    await setLanguage('en')
    expect(translate('dashboard.memoryFree', { free: '2.3 GB' })).toBe('2.3 GB free')
  })

  // What the bidirectional algorithm would split: a product name from its version, a number from its unit, two
  // numbers around a slash. Words of the page's own script and punctuation stay outside the run. A path, a file
  // name or a setting is one left-to-right run in either direction.
  it.each<{ text: string; values: PlaceholderValues; rtl: string; ltr: string }>([
    { text: 'تثبيت Java {major} ({vendor}).', values: { major: 25, vendor: 'Eclipse Adoptium' }, rtl: 'تثبيت \u2068Java 25\u2069 (\u2068Eclipse Adoptium\u2069).', ltr: 'تثبيت Java 25 (Eclipse Adoptium).' },
    { text: 'Minecraft {version} · مدة اللعب {time}', values: { version: '1.21.4', time: '0s' }, rtl: '\u2068Minecraft 1.21.4\u2069 · مدة اللعب \u20680s\u2069', ltr: 'Minecraft 1.21.4 · مدة اللعب 0s' },
    { text: 'المقترح: {mb} MB', values: { mb: 3328 }, rtl: 'المقترح: \u20683328 MB\u2069', ltr: 'المقترح: 3328 MB' },
    { text: '{done}/{total} ملفات', values: { done: 3, total: 10 }, rtl: '\u20683/10\u2069 ملفات', ltr: '3/10 ملفات' },
    { text: '{value1}k تنزيل', values: { value1: 12 }, rtl: '\u206812k\u2069 تنزيل', ltr: '12k تنزيل' },
    { text: 'مجلد {path}، Java فقط', values: { path: '/usr/lib/jvm' }, rtl: 'مجلد \u2066/usr/lib/jvm\u2069، Java فقط', ltr: 'مجلد \u2066/usr/lib/jvm\u2069، Java فقط' },
    // The sentence's full stop stays outside the run; one inside a name or a version is part of it.
    { text: 'عندما يكون {setting}.', values: { setting: 'white-list=true' }, rtl: 'عندما يكون \u2066white-list=true\u2069.', ltr: 'عندما يكون \u2066white-list=true\u2069.' },
    { text: 'يستخرجه من {overridesFolder}.', values: { overridesFolder: 'overrides/' }, rtl: 'يستخرجه من \u2066overrides/\u2069.', ltr: 'يستخرجه من \u2066overrides/\u2069.' },
    { text: 'ملف {name}.mrpack لإصدار {version}.', values: { name: 'pack', version: '1.21.4' }, rtl: 'ملف \u2068pack.mrpack\u2069 لإصدار \u20681.21.4\u2069.', ltr: 'ملف pack.mrpack لإصدار 1.21.4.' },
    // A piece beside other Latin words stays a piece inside their run.
    { text: 'مثال: Java {command} الآن', values: { command: 'say hi' }, rtl: 'مثال: \u2068Java \u2066say hi\u2069\u2069 الآن', ltr: 'مثال: Java \u2066say hi\u2069 الآن' },
  ])('$rtl', ({ text, values, rtl, ltr }) => {
    expect(fillPlaceholders(text, values, 'rtl')).toBe(rtl)
    expect(fillPlaceholders(text, values, 'ltr')).toBe(ltr)
  })

  // "backups/servers/" read "/backups/servers" in Arabic and Urdu: the sentence took its last slash. A path set
  // apart as one left-to-right run reads in its own order in every language, whatever letters its folders hold.
  it.each([
    { language: 'ar', backupPath: 'backups/servers/' },
    { language: 'ur', backupPath: 'backups/servers/' },
    { language: 'en', backupPath: 'backups/servers/' },
    { language: 'ja', backupPath: 'backups/servers/' },
    { language: 'ar', backupPath: 'نسخ/الخوادم/' },
    { language: 'fr', backupPath: 'نسخ/الخوادم/' },
  ])('sets a path apart as one left-to-right run ($language, $backupPath)', async ({ language, backupPath }) => {
    await setLanguage(language)
    const message = translate('servers.deleteItsFolderIsMoved', { name: 'Oasis', backupPath })
    expect(message).toContain(`\u2066${backupPath}\u2069`)
    // Isolated once, as a piece: not inside a run that takes its direction from its first letter.
    expect(message).not.toMatch(/\u2068\u2066|\u2069\u2069/)
  })
})

describe('English tables', () => {
  it('hold every key in the table its section belongs to', () => {
    const baseSections = ['nav', 'topbar', 'account', 'boot', 'settings', 'common', 'updates']
    for (const key of Object.keys(en.base)) expect(baseSections).toContain(key.split('.')[0])
    for (const section of sectionTables) {
      for (const key of Object.keys(en.sections[section] ?? {})) expect(key.startsWith(`${section}.`)).toBe(true)
    }
    const sizes = Object.fromEntries(sectionTables.map((section) => [section, Object.keys(en.sections[section] ?? {}).length]))
    expect(sizes).toEqual({
      dashboard: 65,
      downloads: 11,
      assistant: 79,
      bedrock: 20,
      instances: 54,
      voxmere: 23,
      minecraft: 30,
      modpacks: 77,
      mods: 69,
      servers: 96,
    })
    expect(Object.keys(en.base)).toHaveLength(64)
    expect(Object.keys(en.window)).toEqual(['window.minimize', 'window.maximize', 'window.close'])
  })
})
