import { describe, expect, it } from 'vitest'
import { catalogueProblems, placeholdersOf, tableProblems } from './messageRules'
import type { LanguageTables } from './tables'

const english: LanguageTables = {
  base: {
    'nav.home': 'Home',
    'boot.failed': 'Orvane Launcher could not start.',
    // A word that holds a name is not the name.
    'nav.forget': 'Forget account',
    'nav.loaders': 'Forge and NeoForge',
  },
  sections: {
    mods: {
      'mods.removeFromThisInstanceThe': 'Remove "{filename}" from this instance?\n\nThe file is moved, not deleted.',
      'mods.findFor': 'Find {value1} for {value2}…',
    },
    servers: { 'servers.files': '{files} files · {value2}\n{path}' },
  },
  window: { 'window.close': 'Close' },
}

const good: LanguageTables = {
  base: {
    'nav.home': 'Accueil',
    'boot.failed': 'Orvane Launcher n’a pas pu démarrer.',
    'nav.forget': 'Oublier le compte',
    'nav.loaders': 'Forge和NeoForge',
  },
  sections: {
    mods: {
      'mods.removeFromThisInstanceThe': 'Retirer « {filename} » ?\n\nLe fichier est déplacé, pas supprimé.',
      'mods.findFor': 'Chercher {value1} pour {value2}…',
    },
    servers: { 'servers.files': '{files} fichiers · {value2}\n{path}' },
  },
  window: { 'window.close': 'Fermer' },
}

// `good` with one change made by `edit`.
function changed(edit: (tables: { base: Record<string, string>; sections: Record<string, Record<string, string>>; window: Record<string, string> }) => void): LanguageTables {
  const copy = structuredClone(good) as Parameters<typeof edit>[0]
  edit(copy)
  return copy as LanguageTables
}

describe('tableProblems', () => {
  it('finds nothing in a faithful translation', () => {
    expect(tableProblems(english, 'fr', good)).toEqual([])
  })

  it.each([
    { fault: 'a missing key', edit: (t) => delete t.window['window.close'], problem: 'fr: window.close is missing' },
    { fault: 'an extra key', edit: (t) => (t.base['nav.extra'] = 'En plus'), problem: 'fr: nav.extra is not an English key' },
    { fault: 'an empty text', edit: (t) => (t.base['nav.home'] = ' '), problem: 'fr: nav.home is empty' },
    {
      fault: 'a renamed placeholder',
      edit: (t) => (t.sections.mods!['mods.findFor'] = 'Chercher {valeur1} pour {value2}…'),
      problem: 'fr: mods.findFor has placeholders [valeur1, value2], English has [value1, value2]',
    },
    {
      fault: 'a dropped placeholder',
      edit: (t) => (t.sections.mods!['mods.findFor'] = 'Chercher {value1}…'),
      problem: 'fr: mods.findFor has placeholders [value1], English has [value1, value2]',
    },
    {
      fault: 'a paragraph break turned into a line break',
      edit: (t) => (t.sections.mods!['mods.removeFromThisInstanceThe'] = 'Retirer « {filename} » ?\nLe fichier est déplacé.'),
      problem: 'fr: mods.removeFromThisInstanceThe has 0 paragraph and 1 line breaks, English 1 and 2',
    },
    {
      fault: 'a dropped line break',
      edit: (t) => (t.sections.servers!['servers.files'] = '{files} fichiers · {value2} {path}'),
      problem: 'fr: servers.files has 0 paragraph and 0 line breaks, English 0 and 1',
    },
    {
      fault: 'a product name in another script',
      edit: (t) => (t.base['boot.failed'] = 'Орвейн Launcher не запустился.'),
      problem: 'fr: boot.failed does not write "Orvane" as it is',
    },
    {
      fault: 'a name kept only inside a longer one',
      edit: (t) => (t.base['nav.loaders'] = 'NeoForge'),
      problem: 'fr: nav.loaders does not write "Forge" as it is',
    },
    {
      fault: 'a key in the wrong table',
      edit: (t) => {
        delete t.sections.servers!['servers.files']
        t.sections.mods!['servers.files'] = '{files} fichiers · {value2}\n{path}'
      },
      problem: 'fr: servers.files is in the mods table, English has it in servers',
    },
    {
      fault: 'a key in two tables',
      edit: (t) => (t.sections.dashboard = { 'nav.home': 'Accueil' }),
      problem: 'fr: nav.home is in both base and dashboard',
    },
  ] satisfies { fault: string; edit: Parameters<typeof changed>[0]; problem: string }[])(
    'reports $fault',
    ({ edit, problem }) => {
      expect(tableProblems(english, 'fr', changed(edit))).toEqual([problem])
    },
  )
})

describe('placeholdersOf', () => {
  it('reads each name once, sorted, and nothing outside braces', () => {
    expect(placeholdersOf('{b} and {a}, {b} again; no name here')).toEqual(['a', 'b'])
    expect(placeholdersOf('plain text')).toEqual([])
  })
})

describe('catalogueProblems', () => {
  const codes = ['en', 'fr', 'ar']
  const files = (entries: [string, LanguageTables | undefined][]) => new Map([['en', english], ...entries])

  it.each([
    { case: 'every language has its table', entries: [['fr', good], ['ar', good]], problems: [] },
    { case: 'a table is missing', entries: [['fr', good]], problems: ['ar has no table (messages/ar.ts)'] },
    {
      case: 'a file is named after no language',
      entries: [['fr', good], ['ar', good], ['pt-BR', good]],
      problems: ['messages/pt-BR.ts is not a language of the selector'],
    },
    {
      case: 'a file exports nothing under its code',
      entries: [['fr', good], ['ar', undefined]],
      problems: ['messages/ar.ts does not export ar'],
    },
    {
      case: 'a table strays from English',
      entries: [['fr', changed((t) => delete t.base['nav.home'])], ['ar', good]],
      problems: ['fr: nav.home is missing'],
    },
  ] satisfies { case: string; entries: [string, LanguageTables | undefined][]; problems: string[] }[])(
    'when $case',
    ({ entries, problems }) => {
      expect(catalogueProblems(english, codes, files(entries))).toEqual(problems)
    },
  )
})
