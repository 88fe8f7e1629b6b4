// The application's root view. For now it names the product; the shell and its pages mount here.
export function App() {
  return (
    <main>
      <h1>Kelmira</h1>
    </main>
  );
}
