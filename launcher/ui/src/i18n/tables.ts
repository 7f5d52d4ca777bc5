// The shape of one language's messages: the base table, the ten section tables and the window table, each a
// flat map from dotted key to text.

export type MessageMap = Readonly<Record<string, string>>

// Lookup order of the section tables.
export const sectionTables = [
  'dashboard',
  'downloads',
  'assistant',
  'bedrock',
  'instances',
  'voxmere',
  'minecraft',
  'modpacks',
  'mods',
  'servers',
] as const

export type SectionTable = (typeof sectionTables)[number]

export interface LanguageTables {
  base: MessageMap
  sections: Partial<Record<SectionTable, MessageMap>>
  window: MessageMap
}
