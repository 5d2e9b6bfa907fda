// The page's three documents, stored by the program as texts: settings, profile and the
// saved conversations. A missing file loads as the empty text.
import { invoke } from "./bridge.js";

function parseObject(text) {
  if (!text) return {};
  try {
    const value = JSON.parse(text);
    return value && typeof value === "object" && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

export async function loadSettings() {
  return parseObject(await invoke("load_settings"));
}
export function saveSettings(settings) {
  return invoke("save_settings", { data: JSON.stringify(settings) });
}

export async function loadProfile() {
  const stored = parseObject(await invoke("load_profile"));
  return {
    fullName: typeof stored.fullName === "string" ? stored.fullName : "",
    birthDate: typeof stored.birthDate === "string" ? stored.birthDate : "",
    address: typeof stored.address === "string" ? stored.address : "",
  };
}
export function saveProfile(profile) {
  return invoke("save_profile", { data: JSON.stringify(profile) });
}

// {conversations, current}: the saved conversations and the id of the one that was open.
export async function loadConversations() {
  const stored = parseObject(await invoke("load_conversations"));
  return {
    conversations: Array.isArray(stored.conversations) ? stored.conversations.filter((c) => c && Array.isArray(c.messages)) : [],
    current: typeof stored.current === "string" ? stored.current : null,
  };
}
export function saveConversations(conversations, current) {
  return invoke("save_conversations", { data: JSON.stringify({ version: 1, current, conversations }) });
}
